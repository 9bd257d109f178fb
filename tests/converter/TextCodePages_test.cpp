// The code page of texts through the real program: detected for tables that
// name none, turned off with /CODEPAGE=NONE, bytes no code page decodes in
// the outputs for other tools, Visual FoxPro's binary-flagged texts and the
// NUL bytes of memo texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Conversion.h"
#include "support/Process.h"
#include "support/TableBuilder.h"

namespace ostrane::test {
namespace {

constexpr char Warning[] = "ostrane: warning: ";

// Three lines of Russian verse in Windows-1251, and the same in UTF-8.
const std::vector<std::string> VerseIn1251 = {
    "\xCC\xEE\xF0\xEE\xE7 \xE8 \xF1\xEE\xEB\xED\xF6\xE5; \xE4\xE5\xED\xFC "
    "\xF7\xF3\xE4\xE5\xF1\xED\xFB\xE9",
    "\xC5\xF9\xB8 \xF2\xFB \xE4\xF0\xE5\xEC\xEB\xE5\xF8\xFC, \xE4\xF0\xF3\xE3 "
    "\xEF\xF0\xE5\xEB\xE5\xF1\xF2\xED\xFB\xE9",
    "\xCF\xEE\xF0\xE0, \xEA\xF0\xE0\xF1\xE0\xE2\xE8\xF6\xE0, \xEF\xF0\xEE\xF1\xED\xE8\xF1\xFC",
};
const std::string VerseLines = "Мороз и солнце; день чудесный\n"
                               "Ещё ты дремлешь, друг прелестный\n"
                               "Пора, красавица, проснись\n";

std::string VerseTable(const TempDir& dir, std::uint8_t driver) {
    TableBuilder table(0x03);
    table.LanguageDriver(driver).Field("VERSE", 'C', 40);
    for (const std::string& line : VerseIn1251) table.Row({line});
    return table.Write(dir.Path(), "verse.dbf");
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Driver 0x00 names no code page, nor does 0x57 as GIS writers use it: the
// texts tell theirs, which one warning names.  /CODEPAGE=NONE keeps them as
// stored.
TEST(TextCodePages, DetectedForTablesThatNameNone) {
    TempDir dir;
    const std::string detected = std::string(Warning) +
                                 "texts read as windows-1251, detected from the data; name "
                                 "another with /CODEPAGE=\n";
    for (const std::uint8_t driver : {0x00, 0x57}) {
        SCOPED_TRACE(int(driver));
        const std::string table = VerseTable(dir, driver);
        const Conversion run = Convert(table, "-", {"/TRIM", "/RECORDSEPARATOR=LF"});
        EXPECT_EQ(run.Process.Stdout, VerseLines);
        EXPECT_EQ(run.Process.Stderr, detected);
        const Conversion stored =
            Convert(table, "-", {"/TRIM", "/RECORDSEPARATOR=LF", "/CODEPAGE=NONE"});
        EXPECT_EQ(stored.Process.Stdout, Lines(VerseIn1251));
        EXPECT_EQ(stored.Process.Stderr,
                  std::string(Warning) +
                      "3 texts are not valid UTF-8 and no code page decodes them, so they were "
                      "written as stored. Name the code page with /CODEPAGE=, for example "
                      "/CODEPAGE=1252\n");
    }
    // A code page the table names is never second-guessed.
    const Conversion named = Convert(VerseTable(dir, 0xC9), "-", {"/TRIM", "/RECORDSEPARATOR=LF"});
    EXPECT_EQ(named.Process.Stdout, VerseLines);
    EXPECT_EQ(named.Process.Stderr, "");
}

// Bytes that no code page decodes reach /CSV and /JSON as the Windows-1252
// characters of their numbers (81 8D 8F 90 9D as the C1 controls): valid
// UTF-8, never U+FFFD, and undone by encoding them as Windows-1252.
TEST(TextCodePages, UndecodedBytesAreWindows1252ForOtherTools) {
    TempDir dir;
    const std::string table = TableBuilder(0x03)
                                  .Field("T", 'C', 5)
                                  .Row({"\x81\x8D\x8F\x90\x9D"})
                                  .Row({"\x80\xE9\xFF"})
                                  .Write(dir.Path(), "t.dbf");
    const std::string warning =
        std::string(Warning) +
        "2 texts are not valid UTF-8 and no code page decodes them; each byte was read as "
        "windows-1252 (81 8D 8F 90 9D as the control characters of that number). Name the code "
        "page with /CODEPAGE=, for example /CODEPAGE=1251\n";
    const Conversion csv = Convert(table, "-", {"/CSV", "/CODEPAGE=NONE"});
    EXPECT_EQ(csv.Process.Stdout,
              "T\r\n\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\r\n\xE2\x82\xAC\xC3\xA9\xC3\xBF\r\n");
    EXPECT_EQ(csv.Process.Stderr, warning);
    const Conversion json = Convert(table, "-", {"/JSON", "/CODEPAGE=NONE"});
    EXPECT_EQ(json.Process.Stdout, "{\"T\":\"\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\"}\n"
                                   "{\"T\":\"\xE2\x82\xAC\xC3\xA9\xC3\xBF\"}\n");
    EXPECT_EQ(json.Process.Stderr, warning);
}

// Visual FoxPro C, V and M fields flagged binary (0x04): as stored when
// valid UTF-8, else in the table's code page when it decodes every byte,
// else as Windows-1252 bytes for other tools and as stored in plain lines.
TEST(TextCodePages, BinaryFlaggedTextsAreDecodedWhenTheyCanBe) {
    TempDir dir;
    MemoBuilder(MemoBuilder::Layout::FoxPro, 64)
        .LengthBlock(1, "\xD6\xD0\xCE\xC4") // 中文 in GBK
        .Write(dir.Path(), "t.fpt");
    const std::string table = TableBuilder(0x30)
                                  .LanguageDriver(0x7A) // 936
                                  .Field("UTF8", 'C', 2)
                                  .FieldFlags(0x04)
                                  .Field("GBK", 'C', 2)
                                  .FieldFlags(0x04)
                                  .Field("CUT", 'C', 1)
                                  .FieldFlags(0x04)
                                  .Field("MEMO", 'M', 4)
                                  .FieldFlags(0x04)
                                  .RawRecord(" \xD0\x96\xD6\xD0\xD6" + Le32(1))
                                  .Write(dir.Path(), "t.dbf");
    const Conversion json = Convert(table, "-", {"/JSON"});
    EXPECT_EQ(json.Process.Stdout,
              "{\"UTF8\":\"\xD0\x96\",\"GBK\":\"\xE4\xB8\xAD\",\"CUT\":\"\xC3\x96\","
              "\"MEMO\":\"\xE4\xB8\xAD\xE6\x96\x87\"}\n");
    const Conversion plain = Convert(table, "-", {"/RECORDSEPARATOR=LF", "/FIELDS=cut"});
    EXPECT_EQ(plain.Process.Stdout, "\xD6\n");
}

// Writers pad memo texts with NULs: those are no part of the text.  A memo
// holding a NUL before them is binary, base64 for other tools.
// Padding NULs after a memo text are no part of it; binary data (a NUL
// before them) is kept whole, its last bytes included.
TEST(TextCodePages, TrailingNulsOfMemoTextsAreDropped) {
    TempDir dir;
    MemoBuilder(MemoBuilder::Layout::FoxPro, 64)
        .LengthBlock(1, std::string("Bio\0", 4))
        .LengthBlock(2, std::string("A\0B\0\0", 5))
        .Write(dir.Path(), "t.fpt");
    const std::string table = TableBuilder(0x30)
                                  .LanguageDriver(0x03)
                                  .Field("NOTE", 'M', 4)
                                  .Row({Le32(1)})
                                  .Row({Le32(2)})
                                  .Write(dir.Path(), "t.dbf");
    const Conversion json = Convert(table, "-", {"/JSON"});
    EXPECT_EQ(json.Process.Stdout, "{\"NOTE\":\"Bio\"}\n{\"NOTE\":\"QQBCAAA=\"}\n");
    const Conversion plain = Convert(table, "-", {"/RECORDSEPARATOR=LF"});
    EXPECT_EQ(plain.Process.Stdout, std::string("Bio\nA\0B\0\0\n", 10));
}

} // namespace
} // namespace ostrane::test
