// Where the records of a run go.  Every output form is a sink: made with the
// table's fields and the settings (it creates its target then), given each
// delivered record, and finished; a sink destroyed unfinished leaves no
// output, so the previous target stays as it was.  The driver knows the
// forms only through this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbase/QzDBF.h"
#include "dbase/RecordDecoder.h"
#include "output/Columns.h"

namespace ostrane {

struct OutputSettings;

// The fields of the record the reader loaded last, read in place: the
// sinks never copy a record.  Reading a field read as text (FieldUse::Text)
// starts with AppendTextFromBytes, which decodes the value when the bytes
// alone do not give the text.
class RecordFields final {
public:
    static constexpr bool TypedTexts = true; // see HasTypedTexts
    explicit RecordFields(TDBF& reader) : records_(reader.Records()) {}
    // Appends the text of field i (a logical as 1 or 0, nothing for no value),
    // straight from the record bytes when the field is read as text only.
    void AppendFieldText(std::size_t i, std::string& out) const {
        if (records_ != nullptr) records_->AppendText(i, out);
    }
    // Appends the text of a field read as text from its bytes (true), or
    // has its value decoded for FieldValueOrNil (false, nothing appended).
    bool AppendTextFromBytes(std::size_t i, std::string& out) const {
        return records_ != nullptr && records_->AppendTextFromBytes(i, out);
    }
    // The same without the text's trailing blanks (a trimmed text's rule).
    bool AppendTrimmedTextFromBytes(std::size_t i, std::string& out) const {
        return records_ != nullptr && records_->AppendTrimmedTextFromBytes(i, out);
    }
    // The decoded value of field i; nullptr when there is none.
    const Value* FieldValueOrNil(std::size_t i) const {
        return records_ == nullptr ? nullptr : records_->CellValue(std::int32_t(i));
    }

private:
    RecordDecoder* records_;
};

class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void WriteRecord(const RecordFields& record) = 0;
    // Completes the output: a failure throws and leaves no output.
    virtual void Finish() = 0;
    // Texts that were not valid UTF-8 and were read byte by byte as
    // Windows-1252 (field names included).
    virtual std::int64_t TextsRepaired() const { return 0; }
    // What the user should know of the output once it is finished (one
    // warning line each), such as a column whose type had to widen.
    virtual std::vector<std::string> Notices() const { return {}; }
};

struct SinkRequest {
    const OutputSettings& Settings;
    const std::vector<FieldDescriptor>& Fields;
    const std::vector<OutputColumn>& Columns; // the written ones (SelectColumns)
    std::string TargetName;                   // "-": standard output
    std::string TableName;                    // the table a database output creates
};

// The sink of the settings' form; its target is created here.
std::unique_ptr<OutputSink> MakeSink(const SinkRequest& request);

// Whether the sink of these settings reads each written field through
// RecordFields::AppendFieldText or AppendTextFromBytes first, so that the
// reader need not decode the fields it can write from their bytes.
bool ReadsFieldsAsTexts(const OutputSettings& settings);

} // namespace ostrane
