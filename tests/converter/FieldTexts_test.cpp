// The outputs write the fields that the reader writes from their bytes
// exactly as they write the same fields decoded into values: every form,
// with marks that numbers and dates hold and marks they do not, over a table
// of awkward values and tables of every type.
#include <filesystem>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "converter/ConvertSettings.h"
#include "converter/Driver.h"
#include "converter/Run.h"
#include "dbase/QzDBF.h"
#include "output/Columns.h"
#include "output/Sink.h"
#include "platform/FileStream.h"
#include "platform/FormatSettings.h"
#include "support/Process.h"
#include "support/TableBuilder.h"
#include "support/TypedTables.h"

namespace ostrane::test {
namespace {

// Values that each text writer takes its own route for, and those it leaves
// to the value: exponents, decimal commas, overflow marks, leading zeros,
// negative zero, dates that are none, logicals that are unset, texts that
// hold marks, escapes, trailing blanks and bytes that are not UTF-8.
std::string AwkwardTable(const std::string& dir) {
    TableBuilder table;
    table.Field("N2", 'N', 12, 2)
        .Field("N0", 'N', 10, 0)
        .Field("F", 'F', 20, 6)
        .Field("D", 'D', 8)
        .Field("L", 'L', 1)
        .Field("C", 'C', 12)
        .Field("T", 'T', 8)
        .Field("X", 'X', 3);
    struct Row {
        std::string N2, N0, F, D, L, C;
    };
    const Row rows[] = {
        {"1234.50", "42", "-0.000001", "20240229", "T", "plain"},
        {"  0001.50", "-0", "1E+20", "20230229", "F", "a,b \"q\"  "},
        {"-0.00", "12.5", "123456789012345678", "        ", "?", "line\r\nbreak"},
        {"1,5", "13.5", "0.0000001", "2024ab01", " ", "  lead  "},
        {"*******", "***", "1.5E-7", "00000000", "y", "tab\there\x01"},
        {"", "", "99999999999999.99", "10000101", "n", "caf\xC3\xA9 <>x"},
        {"1e3", " 7", "-12.340000", "99991231", "t", "caf\xE9 ;-."},
        {"+5.", "007", "   ", "18991230", "N", "back\\slash/"},
    };
    const std::string times[] = {"\x8f\x7a\x25\x00\x80\xee\x36\x00", std::string(8, ' ')};
    int i = 0;
    for (const Row& row : rows) {
        table.Row({row.N2, row.N0, row.F, row.D, row.L, row.C, times[i++ % 2], "a-b"});
    }
    return table.Write(dir, "awkward.dbf");
}

// The run's steps with the written fields read as texts (from their bytes)
// or decoded; the target file's bytes.
std::string Convert(const ConvertSettings& settings, bool asTexts) {
    // A database target gets its table anew.
    std::filesystem::remove(settings.TargetName);
    TA ta;
    ta.FillRow = false;
    ta.Reader->TextsAlwaysUtf8 = IsForOtherTools(settings);
    FileStream source(settings.SourceName, FileStream::Mode::OpenRead);
    ta.Open(source, settings.SourceName);
    TDBFHeader header;
    ta.Reader->GetHeader(header);
    const std::vector<FieldDescriptor> fields = FieldDescriptors(*ta.Reader, header);
    const std::vector<OutputColumn> columns = SelectColumns(fields, settings).Columns;
    std::vector<bool> written(fields.size(), false);
    for (const OutputColumn& column : columns) written[column.Index] = true;
    ta.SetWrittenFields(written, asTexts);
    ta.CompileFilter();
    const std::unique_ptr<OutputSink> sink =
        MakeSink({settings, fields, columns, settings.TargetName, "t"});
    const RecordFields record(*ta.Reader);
    for (std::int64_t i = 0; i < header.RecordCount; ++i) {
        if (ta.LoadRecord(i) && ta.PassesFilter()) sink->WriteRecord(record);
    }
    sink->Finish();
    return ReadFileBytes(settings.TargetName);
}

TEST(FieldTexts, EveryFormWritesFromTheBytesWhatTheValuesSay) {
    TempDir dir;
    const std::string tables[] = {AwkwardTable(dir.Path()), VisualFoxProTable(dir),
                                  DBase7Table(dir), DBase4Table(dir)};
    const std::vector<std::vector<std::string>> switchLists = {
        {},
        {"/TRIM", "/H"},
        {"/FIXED"},
        {"/H", "/F", "/FIXED", "/QUALIFIER=\\34"},
        {"/FIXED", "/QUALIFIER=<>"},
        {"/FIXED", "/QUALIFIER= "},
        {"/QUALIFIER=.", "/DELIMITER=-"},
        {"/QUALIFIER=1"},
        {"/CSV"},
        {"/CSV", "/DELIMITER=;", "/QUALIFIER=\\39"},
        {"/CSV", "/DELIMITER=.", "/QUALIFIER=-"},
        {"/CSV", "/DELIMITER=e"},
        {"/CSV", "/DELIMITER=<|>"},
        {"/CSV", "/FIXED"},
        {"/JSON"},
        {"/SQL"},
        {"/SQLITE"},
        {"/FILTER=[N0] > 0", "/CSV"},
    };
    FormatSettings comma = CLocaleProfile();
    comma.DecimalSeparator = ',';
    comma.DateSeparator = '.';
    comma.ShortDateFormat = "dd/mm/yyyy";
    for (const FormatSettings& locale : {CLocaleProfile(), comma}) {
        const ScopedFormatSettings guard(locale);
        for (const std::string& table : tables) {
            for (std::vector<std::string> switches : switchLists) {
                switches.insert(switches.begin(), {table, dir.File("out")});
                const ConvertSettings settings = ReadSettings(switches);
                // Other tools run as under the C locale.
                if (IsForOtherTools(settings) && locale.DecimalSeparator != '.') continue;
                const std::string fromValues = Convert(settings, false);
                EXPECT_EQ(Convert(settings, true), fromValues) << table << " " << switches[2];
                EXPECT_FALSE(fromValues.empty());
            }
        }
    }
}

// The typed outputs pass a text from its bytes eight bytes at a time, or as
// the end of one word read from the line, while it needs no escape: each
// byte that one of them escapes, quotes or replaces, and bytes beyond ASCII,
// at every place of fields narrower and wider than eight bytes, followed by
// more text or by the blanks that trimming drops.
TEST(FieldTexts, TextsWithAMarkAtEveryPlace) {
    TempDir dir;
    TableBuilder table;
    table.Field("C5", 'C', 5).Field("C8", 'C', 8).Field("C13", 'C', 13).Field("C16", 'C', 16);
    const auto place = [](std::size_t width, std::size_t at, const std::string& mark, char rest) {
        std::string text(width, 'x');
        if (at + mark.size() > width) return text;
        text.replace(at, mark.size(), mark);
        std::fill(text.begin() + std::ptrdiff_t(at + mark.size()), text.end(), rest);
        return text;
    };
    const std::string marks[] = {"\\",   "\t",       "\n",   "\r", std::string(1, '\0'),
                                 "\x0B", "\xC3\xA9", "\xE9", "\"", ","};
    for (const std::string& mark : marks) {
        for (std::size_t at = 0; at < 16; ++at) {
            for (const char rest : {'y', ' '}) {
                table.Row({place(5, at, mark, rest), place(8, at, mark, rest),
                           place(13, at, mark, rest), place(16, at, mark, rest)});
            }
        }
    }
    table.Row({"", "abc", "abcdefgh", std::string(15, 'z')});
    const std::string source = table.Write(dir.Path(), "marks.dbf");
    for (const char* form : {"/SQL", "/JSON", "/CSV", "/SQLITE"}) {
        const ConvertSettings settings = ReadSettings({source, dir.File("out"), form});
        const std::string fromValues = Convert(settings, false);
        EXPECT_EQ(Convert(settings, true), fromValues) << form;
        if (std::string_view(form) == "/SQL") {
            EXPECT_NE(fromValues.find("x\\\\y"), std::string::npos);
        }
    }
}

} // namespace
} // namespace ostrane::test
