/*
 * Describes each table without keeping a conversion of it. ShowInfo takes the sources and the JSON
 * switch from the arguments, then converts every table to a discarded target, several at once, to
 * get its record counts and warnings. For each table that converted, ReadFacts opens it again and
 * reads only the header-level facts: signature, lengths, code pages, memo file, container and
 * fields. TextOf or JsonOf then renders these and the outcome to standard output, in table order.
 * A table that fails is reported through Inform, sets exit status 1, and the loop goes on.
 */
#include "converter/Info.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "converter/BatchPlan.h"
#include "converter/BatchRun.h"
#include "converter/JsonObject.h"
#include "converter/Run.h"
#include "converter/Warnings.h"
#include "dbase/QzDBF.h"
#include "platform/AsciiCase.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"

namespace ostrane {
namespace {

// Where the conversion that finds the warnings writes: nowhere.
constexpr std::string_view NoOutput = "/dev/null";

// One signature byte and the kind name shown for it; KindNames is searched in order.
struct KindName {
    std::uint8_t Signature;
    std::string_view Name;
};

constexpr KindName KindNames[] = {
    {0x02, "FoxBASE / dBase II"},
    {0x03, "dBase III+ / FoxPro, no memo"},
    {0x04, "dBase 7, no memo"},
    {0x05, "dBase V, no memo"},
    {0x2F, "dBase III+"},
    {0x30, "Visual FoxPro"},
    {0x31, "Visual FoxPro, autoincrement"},
    {0x32, "Visual FoxPro, varchar and varbinary"},
    {0x42, "Visual FoxPro"},
    {0x43, "dBase IV SQL table, no memo"},
    {0x62, "dBase IV SQL table"},
    {0x63, "dBase IV SQL system table, no memo"},
    {0x7B, "dBase IV with memo"},
    {0x82, "dBase IV SQL system table"},
    {0x83, "dBase III+ with memo"},
    {0x8A, "dBase III+ with memo"},
    {0x8B, "dBase IV with memo"},
    {0x8C, "dBase 7 with memo"},
    {0xCB, "dBase IV SQL table with memo"},
    {0xE5, "HyperSix with memo"},
    {0xF5, "FoxPro 2 with memo"},
    {0xFA, "FoxPro 2"},
    {0xFB, "FoxBASE"},
};

// Linear search where the first matching signature wins; a byte not in the table gives "unknown"
// rather than failing.
std::string_view KindName(std::uint8_t signature) {
    for (const auto& kind : KindNames) {
        if (kind.Signature == signature) return kind.Name;
    }
    return "unknown";
}

// Indexed by the ContainerOutcome value cast to a number, so this order is tied to that enum's
// order.
constexpr std::string_view ContainerOutcomeNames[] = {
    "none", "long names taken", "missing", "unreadable", "table not listed", "field count differs",
};

// Two upper-case hex digits after "0x": for 0xF5, 0xF5 >> 4 is 15 ('F') and 0xF5 & 0x0F is 5,
// giving "0xF5".
std::string Hex(std::uint8_t byte) {
    constexpr char Digits[] = "0123456789ABCDEF";
    return {'0', 'x', Digits[byte >> 4], Digits[byte & 0x0F]};
}

// Zero stands for no code page and becomes empty text, which the text lines test with empty() and
// JSON writes as null through TextOrNull.
std::string CodePageText(std::uint16_t codePage) {
    return codePage == 0 ? std::string() : CodePageName(codePage);
}

// One field descriptor as shown; Nullable and Binary stay false outside the Visual FoxPro family.
struct FieldFacts {
    std::string Name, ShortName;
    char Type = 0;
    std::string TypeName;
    int Length = 0, Decimals = 0;
    bool Nullable = false, Binary = false;
};

// What the reader finds in a table, beside what its conversion reported.
struct TableFacts {
    TDBFHeader Header;
    // The record length the reader actually uses, shown beside the header's own when they differ.
    std::uint16_t RecordLengthUsed = 0;
    std::uint16_t DriverCodePage = 0;
    std::uint16_t CpgCodePage = 0;
    TextCodePage CodePage;
    TDBF::MemoFileFacts Memo;
    ContainerFieldNames Container;
    std::vector<FieldFacts> Fields;
};

// A long character field's decimals byte is the high byte of its length.
int DecimalsOf(const TDBFField& field) {
    // For a C field of length 300, the decimals byte holds 300 >> 8 = 1, so 0 is reported; shorter
    // fields keep their byte.
    return field.FieldType == 'C' && field.Length > 0xFF ? 0 : field.Decimals;
}

// Opens the table through a fresh TA with the same code page and texts-as-stored settings as the
// conversion, so the code page it reports is the one the conversion chose; no records are read
// here.
TableFacts ReadFacts(const std::string& path, std::uint16_t codePage, bool textsAsStored) {
    TableFacts facts;
    TA ta;
    ta.FillRow = false;
    TDBF& reader = *ta.Reader;
    reader.CodePage = codePage;
    reader.TextsAsStored = textsAsStored;
    FileStream source(path, FileStream::Mode::OpenRead);
    ta.Open(source, path);
    reader.GetHeader(facts.Header);
    facts.RecordLengthUsed = reader.RecordLengthUsed();
    facts.DriverCodePage =
        TextConversion::ForLanguageDriver(facts.Header.LanguageDriver).SourceCodePage();
    facts.CpgCodePage = reader.CodePageOfCpgFile();
    facts.CodePage = reader.TextCodePageUsed();
    facts.Memo = reader.DescribeMemoFile();
    facts.Container = reader.Container();
    // Nullable and binary flag bits are read only for the Visual FoxPro family; for other
    // signatures both stay false.
    const bool flagsMean = IsVisualFoxProFamily(facts.Header.Signature);
    TDBFField field;
    for (std::int32_t i = 0; i < facts.Header.FieldCount; ++i) {
        reader.GetField(i, field);
        facts.Fields.push_back({field.Name, field.ShortName, field.FieldType,
                                TDBF::GetFieldTypeName(field.FieldType), field.Length,
                                DecimalsOf(field),
                                flagsMean && (field.Flags() & TDBFField::kFlagNullable) != 0,
                                flagsMean && (field.Flags() & TDBFField::kFlagBinary) != 0});
    }
    return facts;
}

// ---------------------------------------------------------------------------
// Text

constexpr std::size_t LabelWidth = 16;

// Pads the label to 16 columns after its colon, so "kind" gets 12 spaces and values line up; a
// label of 16 or more bytes gets a single space.
void Line(std::string& out, std::string_view label, std::string_view value) {
    out.append("  ").append(label).append(":");
    out.append(label.size() < LabelWidth ? LabelWidth - label.size() : 1, ' ');
    out.append(value).append("\n");
}

// The name as the text shows it: the descriptor's own name beside a long one.
std::string ShownName(const FieldFacts& field) {
    // Compared ignoring ASCII case: Name "CUSTOMER_NAME" with ShortName "CUSTOMER_N" shows
    // "CUSTOMER_NAME (CUSTOMER_N)", while equal names show Name alone.
    return EqualsIgnoreCaseAscii(field.ShortName, field.Name)
               ? field.Name
               : field.Name + " (" + field.ShortName + ")";
}

// nameWidth is the widest shown name, so the line is at most nameWidth + 4 long and the padding
// never underflows; with width 10, "    AGE" (7) gets 9 spaces and the type starts at column 16.
std::string FieldLine(const FieldFacts& field, std::size_t nameWidth) {
    std::string line = "    " + ShownName(field);
    line.append(nameWidth + 6 - line.size(), ' ');
    line +=
        std::string(1, field.Type) + "  " + field.TypeName + ", " + std::to_string(field.Length);
    // Decimals appear only when non-zero, as in "N  Numeric, 10.2".
    if (field.Decimals != 0) line += "." + std::to_string(field.Decimals);
    if (field.Nullable) line += ", nullable";
    if (field.Binary) line += ", binary";
    return line + "\n";
}

std::string CodePageLine(const TextCodePage& used) {
    const std::string name = CodePageText(used.CodePage);
    const std::string from(CodePageSourceName(used.Source));
    if (!name.empty()) return name + " (" + from + ")";
    // With no code page the texts are kept as stored; "(off)" marks that the code page was
    // switched off.
    return used.Source == CodePageSource::Off ? "none, texts as stored (off)"
                                              : "none, texts as stored";
}

std::string TextOf(const BatchTable& table, const TableFacts& facts, const TableOutcome& outcome) {
    const TDBFHeader& h = facts.Header;
    std::string out = table.Source + "\n";
    Line(out, "kind", Hex(h.Signature) + " " + std::string(KindName(h.Signature)));
    Line(out, "records",
         std::to_string(h.RecordCount) + " in the header, " +
             std::to_string(outcome.Counts.Present) + " present, " +
             std::to_string(outcome.Counts.Deleted) + " deleted");
    std::string record = std::to_string(h.RecordLength) + " bytes";
    // The "read as" part appears only when the reader uses a length other than the header's.
    if (facts.RecordLengthUsed != h.RecordLength)
        record += ", read as " + std::to_string(facts.RecordLengthUsed);
    Line(out, "header", std::to_string(h.HeaderLength) + " bytes");
    Line(out, "record", record);
    const std::string driverPage = CodePageText(facts.DriverCodePage);
    Line(out, "language driver",
         Hex(h.LanguageDriver) + (driverPage.empty() ? ", no code page" : " " + driverPage));
    Line(out, ".cpg", facts.CpgCodePage == 0 ? "none" : CodePageText(facts.CpgCodePage));
    Line(out, "code page", CodePageLine(facts.CodePage));
    Line(out, "memo file",
         facts.Memo.Path.empty() ? "none"
                                 : facts.Memo.Path + " (" + facts.Memo.Layout + ", blocks of " +
                                       std::to_string(facts.Memo.BlockSize) + " bytes)");
    // The container line is left out when no database container was involved.
    if (facts.Container.Outcome != ContainerOutcome::NoContainer)
        Line(out, "container",
             facts.Container.Container + " (" +
                 std::string(ContainerOutcomeNames[std::size_t(facts.Container.Outcome)]) + ")");
    Line(out, "fields", std::to_string(facts.Fields.size()));
    // The widest shown name is found first, so every field line aligns its type column.
    std::size_t nameWidth = 0;
    for (const FieldFacts& field : facts.Fields)
        nameWidth = std::max(nameWidth, ShownName(field).size());
    for (const FieldFacts& field : facts.Fields) out += FieldLine(field, nameWidth);
    for (const std::string& warning : outcome.Warnings) Line(out, "warning", warning);
    return out;
}

// ---------------------------------------------------------------------------
// JSON

std::string FieldJson(const FieldFacts& field) {
    return JsonObject()
        .Text("name", field.Name)
        .Text("short_name", field.ShortName)
        .Text("type", std::string(1, field.Type))
        .Text("type_name", field.TypeName)
        .Number("length", field.Length)
        .Number("decimals", field.Decimals)
        .Boolean("nullable", field.Nullable)
        .Boolean("binary", field.Binary)
        .Close();
}

// The memo and container objects are built either way but written as JSON null when there is no
// memo file or no container.
std::string JsonOf(const BatchTable& table, const TableFacts& facts, const TableOutcome& outcome) {
    const TDBFHeader& h = facts.Header;
    std::vector<std::string> fields;
    for (const FieldFacts& field : facts.Fields) fields.push_back(FieldJson(field));
    JsonObject memo;
    memo.Text("file", facts.Memo.Path)
        .Text("layout", facts.Memo.Layout)
        .Number("block_size", facts.Memo.BlockSize);
    JsonObject container;
    container.Text("file", facts.Container.Container)
        .Text("outcome", ContainerOutcomeNames[std::size_t(facts.Container.Outcome)]);
    JsonObject object;
    object.Text("file", table.Source)
        .Json("kind", JsonObject()
                          .Text("signature", Hex(h.Signature))
                          .Text("name", KindName(h.Signature))
                          .Close())
        .Json("records", JsonObject()
                             .Number("header", h.RecordCount)
                             .Number("present", outcome.Counts.Present)
                             .Number("deleted", outcome.Counts.Deleted)
                             .Close())
        .Number("header_length", h.HeaderLength)
        .Number("record_length", h.RecordLength)
        .Number("record_length_read", facts.RecordLengthUsed)
        .Json("language_driver", JsonObject()
                                     .Text("byte", Hex(h.LanguageDriver))
                                     .TextOrNull("code_page", CodePageText(facts.DriverCodePage))
                                     .Close())
        .TextOrNull("cpg", CodePageText(facts.CpgCodePage))
        .Json("code_page", JsonObject()
                               .TextOrNull("name", CodePageText(facts.CodePage.CodePage))
                               .Text("from", CodePageSourceName(facts.CodePage.Source))
                               .Close())
        .Json("memo", facts.Memo.Path.empty() ? "null" : memo.Close())
        .Json("container",
              facts.Container.Outcome == ContainerOutcome::NoContainer ? "null" : container.Close())
        .Json("fields", JsonArray(fields))
        .Texts("warnings", outcome.Warnings);
    return object.Close() + "\n";
}

void Write(std::string_view text) {
    // Raw bytes with no newline added; callers end their own text.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

} // namespace

int ShowInfo(const std::vector<std::string>& arguments) {
    bool json = false;
    std::vector<std::string> sources;
    for (const std::string& argument : arguments) {
        // An argument that FileArguments turns into exactly one entry is taken as a source;
        // switches are skipped here but still reach ReadSettings, which sees every argument.
        if (argument == InfoJsonSwitch)
            json = true;
        else if (FileArguments({argument}).size() == 1)
            sources.push_back(argument);
    }
    const ConvertSettings settings = ReadSettings(arguments);
    std::vector<BatchTable> tables = FindTables(sources);
    // The conversion runs only to gather counts and warnings, so its output goes nowhere.
    for (BatchTable& table : tables) table.Target = NoOutput;
    std::vector<TableOutcome> outcomes(tables.size());
    // The conversions that tell the counts and warnings run beside each
    // other; the descriptions follow in the tables' order.
    ConvertEach(settings, tables, settings.Jobs,
                [&](std::size_t i, TableOutcome outcome) { outcomes[i] = std::move(outcome); });
    int status = 0;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const TableOutcome& outcome = outcomes[i];
        try {
            // A table that did not convert is turned into an exception so the same handler reports
            // it and no facts are read.
            if (outcome.Status != TableStatus::Converted) throw EDBFError(outcome.Error);
            const TableFacts facts =
                ReadFacts(tables[i].Source, settings.CodePage, settings.TextsAsStored);
            // Text blocks are separated by a blank line; JSON gives one object per line.
            Write(json ? JsonOf(tables[i], facts, outcome)
                       : (i > 0 ? "\n" : "") + TextOf(tables[i], facts, outcome));
        } catch (const Exception& e) {
            // Standard output is flushed first, so the descriptions already written come out
            // before this table's message.
            std::fflush(stdout);
            Inform(tables[i].Source + ": " + e.Message());
            // The failure only sets the exit status; the remaining tables are still described.
            status = 1;
        }
    }
    return status;
}

} // namespace ostrane
