#include "converter/Driver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "converter/JsonLine.h"
#include "converter/LineFormat.h"
#include "converter/Progress.h"
#include "converter/TargetSafety.h"
#include "converter/ValueRules.h"
#include "converter/Warnings.h"
#include "dbase/QzDBF.h"
#include "platform/CodePage.h"
#include "platform/FileStream.h"
#include "platform/TargetFile.h"
#include "util/QzIUtils.h"

namespace ostrane {
namespace {

// ---------------------------------------------------------------------------
// Warnings

std::string HexByte(std::uint8_t byte) {
    constexpr char Digits[] = "0123456789ABCDEF";
    return {'0', 'x', Digits[byte >> 4], Digits[byte & 0x0F]};
}

// Texts that no code page decoded: copied as stored, or for other tools
// read byte by byte as Windows-1252 (texts also counts those that JSON had
// to read so).
void WarnAboutUndecodedTexts(std::int64_t texts, bool readAsWindows1252) {
    if (texts <= 0) return;
    const std::string count = std::to_string(texts) + (texts == 1 ? " text is" : " texts are");
    if (readAsWindows1252) {
        Warn(count + " not valid UTF-8 and no code page decodes them; each byte was read as "
                     "windows-1252 (81 8D 8F 90 9D as the control characters of that number). "
                     "Name the code page with /CODEPAGE=, for example /CODEPAGE=1251");
    } else {
        Warn(count + " not valid UTF-8 and no code page decodes them, so they were written as "
                     "stored. Name the code page with /CODEPAGE=, for example /CODEPAGE=1252");
    }
}

// A code page found from the texts, which the user should know may be wrong.
void WarnAboutDetectedCodePage(const TDBF& reader) {
    const TextCodePage used = reader.TextCodePageUsed();
    if (used.Source != CodePageSource::Detected) return;
    Warn("texts read as " + CodePageName(used.CodePage) +
         ", detected from the data; name another with /CODEPAGE=");
}

// What the output cannot show: records the header counts but the file lacks,
// memo texts without a memo file, texts in a code page this system lacks.
// One line each on standard error, once per run.
void WarnAboutLosses(TDBF& reader, const TDBFHeader& header) {
    const std::int64_t present = reader.RecordsPresent();
    if (header.RecordCount > present) {
        Warn("the table header counts " + std::to_string(header.RecordCount) +
             " records but the file holds " + std::to_string(present) + "; " +
             std::to_string(present) + " were read");
    }
    if (const std::int64_t uncounted = reader.RecordsUncounted(); uncounted > 0) {
        Warn("the file holds " + std::to_string(uncounted) + " whole " +
             (uncounted == 1 ? "record" : "records") + " beyond the " +
             std::to_string(header.RecordCount) + " that the table header counts; " +
             (uncounted == 1 ? "it was" : "they were") + " not read");
    }
    if (header.FieldCount > 0 && header.RecordLength > 0 &&
        reader.RecordLengthOfFields() != header.RecordLength) {
        Warn("the table header gives records of " + std::to_string(header.RecordLength) +
             " bytes but its fields take " + std::to_string(reader.RecordLengthOfFields()) +
             "; records were read as " + std::to_string(reader.RecordLengthUsed()) + " bytes");
    }
    if (const std::int64_t cut = reader.MemoTextsCut(); cut > 0) {
        Warn(std::to_string(cut) + " memo " + (cut == 1 ? "text lies" : "texts lie") +
             " beyond the end of the memo file in whole or in part; what the file lacks was "
             "written empty");
    }
    if (reader.MemoFileMissing()) {
        Warn("memo fields name memo blocks but no memo file was found beside the table; they "
             "were written empty");
    }
    if (reader.CodePageUnavailable()) {
        const TextConversion conversion = TextConversion::ForLanguageDriver(header.LanguageDriver);
        Warn("the language driver " + HexByte(header.LanguageDriver) + " asks for code page " +
             std::to_string(conversion.CodePage()) +
             ", which this system cannot convert; its texts were written empty");
    }
}

// A table in a database container whose long field names were not taken:
// the output shows the 10-character names of the descriptors instead.
void WarnAboutContainer(const TDBF& reader) {
    const ContainerFieldNames& container = reader.Container();
    std::string why;
    switch (container.Outcome) {
    case ContainerOutcome::NoContainer:
    case ContainerOutcome::Taken: return;
    case ContainerOutcome::Missing: why = "was not found"; break;
    case ContainerOutcome::Unreadable: why = "could not be read as a database container"; break;
    case ContainerOutcome::TableNotListed: why = "does not list this table"; break;
    case ContainerOutcome::CountDiffers:
        why = "lists " + std::to_string(container.FieldsListed) + " fields for it where it has " +
              std::to_string(container.FieldsExpected);
        break;
    }
    Warn("the table names the database container \"" + container.Container + "\", which " + why +
         "; the 10-character field names were kept");
}

// Names in /FIELDS that select nothing; without a word they would leave a
// column out or every line empty.
void WarnAboutUnknownFields(const std::vector<FieldDescriptor>& fields,
                            std::string_view fieldList) {
    for (const std::string& name : UnmatchedFieldNames(fields, fieldList))
        Warn("/FIELDS names \"" + name + "\", which is no field of the table; it was ignored");
}

// ---------------------------------------------------------------------------
// Lines

// The field values of the current record, read from the reader in place: as
// texts for the delimited lines, as values for JSON.
class RecordValues final : public FieldTextSource, public FieldValueSource {
public:
    // rules: one per field, empty when every field is written as its plain
    // text (the common case, with nothing to look up).
    RecordValues(TA& ta, std::vector<ValueRule> rules, bool forOtherTools)
        : ta_(ta), rules_(std::move(rules)), forOtherTools_(forOtherTools) {}

    // Without rules the run writes each text straight from the record.
    void AppendFieldText(std::size_t i, std::string& out) const override {
        if (rules_.empty()) return ta_.AppendFieldText(std::int32_t(i), out);
        const Value* value = FieldValueOrNil(i);
        if (value != nullptr) AppendRuledText(out, rules_[i], *value, forOtherTools_);
    }

    const Value* FieldValueOrNil(std::size_t i) const override {
        return ta_.FieldOrNil(std::int32_t(i));
    }

private:
    TA& ta_;
    std::vector<ValueRule> rules_;
    bool forOtherTools_;
};

// The rule of every field; none when all of them write their plain text.
std::vector<ValueRule> ValueRules(const std::vector<FieldDescriptor>& fields,
                                  const ConvertSettings& settings) {
    std::vector<ValueRule> rules;
    for (const FieldDescriptor& field : fields)
        rules.push_back(RuleForField(field.FieldType, field.Length, settings));
    const bool plain = std::all_of(rules.begin(), rules.end(),
                                   [](ValueRule rule) { return rule == ValueRule::Text; });
    if (plain && !IsForOtherTools(settings)) rules.clear();
    return rules;
}

class LineWriter {
public:
    LineWriter(FileStream& target, std::string_view separator)
        : target_(target), separator_(separator) {}
    // Writes line and the separator in one go; the separator is appended to
    // line, whose content is rebuilt for every line anyway.  A line without
    // room for it (one holding a long memo text) is not copied to make room.
    void WriteLine(std::string& line) {
        if (line.size() + separator_.size() > line.capacity()) {
            target_.Write(line.data(), line.size());
            target_.Write(separator_.data(), separator_.size());
            return;
        }
        line += separator_;
        target_.Write(line.data(), line.size());
    }

private:
    FileStream& target_;
    std::string_view separator_;
};

std::vector<FieldDescriptor> FieldDescriptors(TDBF& reader, std::int32_t fieldCount) {
    std::vector<FieldDescriptor> fields;
    TDBFField field;
    for (std::int32_t i = 0; i < fieldCount; ++i) {
        reader.GetField(i, field);
        fields.emplace_back(field.Name, field.FieldType, field.Length, field.ShortName);
    }
    return fields;
}

// The fields that the lines write.
std::vector<bool> WrittenFields(const std::vector<FieldDescriptor>& fields,
                                const ConvertSettings& settings) {
    std::vector<bool> written;
    for (const FieldDescriptor& field : fields)
        written.push_back(IsFieldSelected(field, settings.FieldList));
    return written;
}

// What became of a record.
enum class RecordFate : std::uint8_t { Deleted, FilteredOut, Written };

// Loads record i and builds its line with build(line) when it is delivered
// (not deleted) and passes the filter.  Errors carry the record index.
template <class BuildLine> RecordFate BuildRecord(TA& ta, std::int64_t i, const BuildLine& build) {
    try {
        if (!ta.LoadRecord(i)) return RecordFate::Deleted;
        if (!ta.PassesFilter()) return RecordFate::FilteredOut;
        build();
        return RecordFate::Written;
    } catch (const Exception& e) {
        throw ERecordError(e, i);
    }
}

// Every record in file order; build() makes the line of the loaded record.
template <class BuildLine>
void WriteRecords(TA& ta, std::int64_t records, LineWriter& writer, std::string& line,
                  const BuildLine& build, TableCounts& counts) {
    for (std::int64_t i = 0; i < records; ++i) {
        switch (BuildRecord(ta, i, build)) {
        case RecordFate::Deleted: ++counts.Deleted; break;
        case RecordFate::FilteredOut: break;
        case RecordFate::Written:
            writer.WriteLine(line);
            ++counts.Written;
            break;
        }
    }
}

} // namespace

ERecordError::ERecordError(const Exception& cause, std::int64_t record)
    : Exception(cause.Message()), className_(cause.ClassName()), record_(record) {
    SetSystemReason(cause.SystemReason());
}

std::string ERecordError::MessageWithRecord() const {
    return Message() + " (record " + std::to_string(record_) + ")";
}

bool ConvertTable(TA& ta, const ConvertSettings& settings) {
    TableCounts counts;
    return ConvertTable(ta, settings, counts);
}

bool ConvertTable(TA& ta, const ConvertSettings& settings, TableCounts& counts) {
    const bool toStandardOutput = WritesToStandardOutput(settings);
    if (!FileExists(settings.SourceName)) {
        const std::string line = std::string(msg::SourceNotFound) + "\n";
        std::fwrite(line.data(), 1, line.size(), toStandardOutput ? stderr : stdout);
        return false;
    }
    TDBF& reader = *ta.Reader;
    FileStream source(settings.SourceName, FileStream::Mode::OpenRead);
    // A file too short for a table header is no table; refused before a
    // target is created, so no empty result looks like a converted table.
    if (source.Size() < std::int64_t(TDBFHeader::StoredSize))
        throw EReadError(std::string(msg::StreamReadError));
    EnsureTargetIsSafe(source, settings.SourceName, settings.TargetName);

    reader.CodePage = settings.CodePage;
    reader.TextsAsStored = settings.TextsAsStored;
    // Other tools get UTF-8 and nothing else.
    reader.TextsAlwaysUtf8 = IsForOtherTools(settings);
    std::optional<ProgressMeter> progress;
    // On a terminal that shows the lines too, the indicator would run into them.
    if (ProgressMeter::Wanted() && !(toStandardOutput && isatty(STDOUT_FILENO) == 1)) {
        progress.emplace(STDERR_FILENO);
        reader.OnLoadProgress = [&progress](Sender, std::int64_t position, std::int64_t total) {
            progress->Update(position, total);
        };
    }
    // The lines read the reader's values in place; no row is filled.
    ta.FillRow = false;
    ta.Open(source, settings.SourceName);

    TDBFHeader header;
    reader.GetHeader(header);
    const std::vector<FieldDescriptor> fields = FieldDescriptors(reader, header.FieldCount);
    WarnAboutUnknownFields(fields, settings.FieldList);
    std::vector<ValueRule> rules = ValueRules(fields, settings);
    ta.SetWrittenFields(WrittenFields(fields, settings), rules.empty());
    ta.CompileFilter();
    const LineFormatter formatter(fields, settings);
    const bool json = settings.Form == OutputForm::Json;
    // Everything that can be checked before a record is read has been: only
    // now is the target created (as a temporary file until the run is done).
    TargetFile target(settings.TargetName);
    LineWriter writer(target.Stream(), settings.RecordSeparator);
    std::string line;
    if (settings.HeaderLine && !json) {
        formatter.BuildHeaderLine(line);
        writer.WriteLine(line);
    }
    if (settings.TypeLine && !json) {
        formatter.BuildTypeLine(line);
        writer.WriteLine(line);
    }
    const RecordValues values(ta, std::move(rules), IsForOtherTools(settings));
    // Records wholly past the end of the file are never delivered, so a
    // damaged count does not make the loop run through them.
    const std::int64_t records =
        std::min<std::int64_t>(header.RecordCount, reader.RecordsPresent());
    counts.HeaderRecords = header.RecordCount;
    counts.Present = records;
    std::int64_t textsRepaired = 0;
    if (json) {
        const JsonLineBuilder builder(fields, settings);
        WriteRecords(
            ta, records, writer, line, [&] { builder.BuildRecordLine(line, values); }, counts);
        textsRepaired = builder.TextsRepaired();
    } else {
        WriteRecords(
            ta, records, writer, line, [&] { formatter.BuildRecordLine(line, values); }, counts);
    }
    // A full disk must fail the run, not the silent flush of the destructor;
    // only a run that got this far replaces the previous target.
    target.Commit();
    progress.reset(); // the indicator is erased before the warnings
    WarnAboutDetectedCodePage(reader);
    WarnAboutLosses(reader, header);
    WarnAboutContainer(reader);
    WarnAboutUndecodedTexts(reader.TextsNotValid() + textsRepaired, reader.TextsAlwaysUtf8);
    return true;
}

} // namespace ostrane
