// JSON Lines: one object per record, keys the field names in output order,
// values typed (numbers, true/false, null, ISO dates, UTF-8 strings, base64
// for binary values).  Built beside the delimited lines of LineFormat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/RecordDecoder.h"
#include "output/LineFormat.h"
#include "output/TypedValue.h"
#include "output/ValueRules.h"

namespace ostrane {

class Value;
struct OutputSettings;

// The value of field i of the current record; nullptr when it has none.  A
// final subclass passed to BuildRecordLine is called without a virtual call.
class FieldValueSource {
public:
    virtual const Value* FieldValueOrNil(std::size_t i) const = 0;

protected:
    ~FieldValueSource() = default;
};

// Appends text as a JSON string, quotes included: '"', '\' and the control
// characters escaped.  A text that is not well-formed UTF-8 is read byte by
// byte as Windows-1252 (AppendBytesAsWindows1252), which a reader can undo;
// then it returns false.
bool AppendJsonString(std::string& out, std::string_view text);

class JsonLineBuilder {
public:
    // The object of the written columns; with fields, of those the
    // settings select.
    JsonLineBuilder(const std::vector<OutputColumn>& columns, const OutputSettings& settings);
    JsonLineBuilder(const std::vector<FieldDescriptor>& fields, const OutputSettings& settings);

    // Replaces the content of line with the record's object (no line end).
    // A source that writes fields from their bytes (RecordFields) is asked
    // for that text first.  Inlined whole into one function: its many short
    // appends cost more as calls than as code.
    template <class Source>
    [[gnu::flatten]] void BuildRecordLine(std::string& line, const Source& values) const {
        line.clear();
        line += '{';
        for (const Column& column : columns_) {
            if constexpr (requires { values.AppendTrimmedTextFromBytes(column.Index, line); }) {
                line += column.KeyAndQuote;
                const std::size_t start = line.size();
                if (column.Trimmed ? values.AppendTrimmedTextFromBytes(column.Index, line)
                                   : values.AppendTextFromBytes(column.Index, line)) {
                    SpellText(line, start, column);
                    continue;
                }
                line.resize(start - (column.Quoted ? 1 : 0));
            } else {
                line += column.Key;
            }
            AppendValue(line, column, values.FieldValueOrNil(column.Index));
        }
        line += '}';
    }

    // The texts (field names included) that were not UTF-8 so far.
    std::int64_t TextsRepaired() const { return textsRepaired_; }

private:
    struct Column {
        std::size_t Index = 0;   // position in the table
        std::string Key;         // ',' unless first, the name as a JSON string, ':'
        std::string KeyAndQuote; // Key, and the opening '"' of a quoted text
        DatumRule Rule;
        TextKind Kind = TextKind::Characters; // of the text from its bytes
        bool Quoted = false;                  // that text is a JSON string
        bool Trimmed = false;                 // its rule drops trailing blanks
    };

    void AppendValue(std::string& line, const Column& column, const Value* value) const;
    // Makes the text a field's bytes gave, from `start` on (after an opening
    // '"' for a quoted column), the JSON value that its value would give.
    void SpellText(std::string& line, std::size_t start, const Column& column) const;
    static void AppendDate(std::string& line, const Datum& datum);

    std::vector<Column> columns_;
    mutable std::int64_t textsRepaired_ = 0;
    mutable std::string scratch_; // wide texts converted
};

} // namespace ostrane

namespace ostrane {

struct SinkRequest;
class OutputSink;

// The sink of JSON Lines: one object per record, each line ended by LF.
std::unique_ptr<OutputSink> MakeJsonSink(const SinkRequest& request);

} // namespace ostrane
