#include "converter/Driver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "converter/Progress.h"
#include "converter/TargetSafety.h"
#include "converter/Warnings.h"
#include "dbase/QzDBF.h"
#include "output/Columns.h"
#include "output/Sink.h"
#include "platform/CodePage.h"
#include "platform/FileStream.h"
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

// The fields that the output writes.
std::vector<bool> WrittenFields(const std::vector<FieldDescriptor>& fields,
                                const ColumnSelection& selection) {
    std::vector<bool> written(fields.size(), false);
    for (const OutputColumn& column : selection.Columns) written[column.Index] = true;
    return written;
}

// Names the typed outputs had to change to be unique.
void WarnAboutRenamedColumns(const ColumnSelection& selection) {
    if (selection.Renamed.empty()) return;
    std::string renamed;
    for (const auto& [from, to] : selection.Renamed) {
        if (!renamed.empty()) renamed += ", ";
        renamed += "\"" + from + "\" as \"" + to + "\"";
    }
    Warn("field names repeat or are empty, so the columns were named uniquely: " + renamed);
}

// The table a database output creates: the user's name, else the source's
// file name without its folder and extension.
std::string TableNameFor(const ConvertSettings& settings) {
    if (!settings.TableName.empty()) return settings.TableName;
    return std::filesystem::path(settings.SourceName).stem().string();
}

// What became of a record.
enum class RecordFate : std::uint8_t { Deleted, FilteredOut, Written };

// Loads record i and hands it to the sink when it is delivered (not
// deleted) and passes the filter.  Errors carry the record index, but those
// of writing the target: they are the target's, whatever record was being
// written.
RecordFate ConvertRecord(TA& ta, std::int64_t i, OutputSink& sink, const RecordFields& record) {
    try {
        switch (ta.LoadPassingRecord(i)) {
        case TA::Loaded::NotDelivered: return RecordFate::Deleted;
        case TA::Loaded::FilteredOut: return RecordFate::FilteredOut;
        case TA::Loaded::Passed: break;
        }
        sink.WriteRecord(record);
        return RecordFate::Written;
    } catch (const EWriteError&) {
        throw;
    } catch (const Exception& e) {
        throw ERecordError(e, i);
    }
}

} // namespace

std::vector<FieldDescriptor> FieldDescriptors(TDBF& reader, const TDBFHeader& header) {
    const bool visualFoxPro = IsVisualFoxProFamily(header.Signature);
    const std::int32_t fieldCount = header.FieldCount;
    std::vector<FieldDescriptor> fields;
    TDBFField field;
    for (std::int32_t i = 0; i < fieldCount; ++i) {
        reader.GetField(i, field);
        FieldDescriptor& descriptor =
            fields.emplace_back(field.Name, field.FieldType, field.Length, field.ShortName);
        descriptor.Decimals = field.Decimals;
        descriptor.DoubleInRecord = field.FieldType == 'B' && visualFoxPro;
    }
    return fields;
}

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
    // Records are read from first to last: the large buffer.
    FileStream source(settings.SourceName, FileStream::Mode::OpenRead, FileStream::kLargeBuffer);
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
    const std::vector<FieldDescriptor> fields = FieldDescriptors(reader, header);
    WarnAboutUnknownFields(fields, settings.FieldList);
    const ColumnSelection selection = SelectColumns(fields, settings);
    WarnAboutRenamedColumns(selection);
    ta.SetWrittenFields(WrittenFields(fields, selection), ReadsFieldsAsTexts(settings));
    ta.CompileFilter();
    // Everything that can be checked before a record is read has been: only
    // now is the target created (a file as a temporary file until the run
    // is done).
    const std::unique_ptr<OutputSink> sink = MakeSink(
        {settings, fields, selection.Columns, settings.TargetName, TableNameFor(settings)});
    const RecordFields record(reader);
    // Records wholly past the end of the file are never delivered, so a
    // damaged count does not make the loop run through them.
    const std::int64_t records =
        std::min<std::int64_t>(header.RecordCount, reader.RecordsPresent());
    counts.HeaderRecords = header.RecordCount;
    counts.Present = records;
    for (std::int64_t i = 0; i < records; ++i) {
        switch (ConvertRecord(ta, i, *sink, record)) {
        case RecordFate::Deleted: ++counts.Deleted; break;
        case RecordFate::FilteredOut: break;
        case RecordFate::Written: ++counts.Written; break;
        }
    }
    // A full disk must fail the run, not the silent flush of the destructor;
    // only a run that got this far replaces the previous target.
    sink->Finish();
    progress.reset(); // the indicator is erased before the warnings
    WarnAboutDetectedCodePage(reader);
    WarnAboutLosses(reader, header);
    WarnAboutContainer(reader);
    for (const std::string& notice : sink->Notices()) Warn(notice);
    WarnAboutUndecodedTexts(reader.TextsNotValid() + sink->TextsRepaired(), reader.TextsAlwaysUtf8);
    return true;
}

} // namespace ostrane
