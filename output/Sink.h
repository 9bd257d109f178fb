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
#include "output/Columns.h"

namespace ostrane {

struct OutputSettings;

// The fields of the record the reader loaded last, read in place: the
// sinks never copy a record.
class RecordFields final {
public:
    explicit RecordFields(TDBF& reader) : reader_(&reader) {}
    // Appends the text of field i (a logical as 1 or 0, nothing for no value),
    // straight from the record bytes when the field is read as text only.
    void AppendFieldText(std::size_t i, std::string& out) const {
        reader_->AppendFieldText(std::int32_t(i), out);
    }
    // The decoded value of field i; nullptr when there is none.
    const Value* FieldValueOrNil(std::size_t i) const {
        return reader_->DecodedValue(std::int32_t(i));
    }

private:
    TDBF* reader_;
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
    std::string TargetName; // "-": standard output
    std::string TableName;  // the table a database output creates
};

// The sink of the settings' form; its target is created here.
std::unique_ptr<OutputSink> MakeSink(const SinkRequest& request);

// Whether the sink of these settings reads the written fields only through
// RecordFields::AppendFieldText, so that the reader need not decode them.
bool ReadsFieldsAsTexts(const OutputSettings& settings, const std::vector<FieldDescriptor>& fields);

} // namespace ostrane
