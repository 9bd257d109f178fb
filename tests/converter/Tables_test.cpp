// What is a table and how its header is read: files that are no table are
// refused before a target exists, dBase II tables are read in their own
// layout, and descriptors are read to their terminator when the header
// length leaves some out.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/Conversion.h"
#include "support/Process.h"
#include "support/TableBuilder.h"

namespace ostrane::test {
namespace {

namespace fs = std::filesystem;

TEST(Tables, FilesThatAreNoTableAreRefusedBeforeATargetExists) {
    TempDir dir;
    std::string randomBytes;
    for (int i = 0; i < 40; ++i) randomBytes.push_back(char((i * 73 + 41) % 256));
    const std::pair<const char*, std::string> files[] = {
        {"page.dbf", "<!DOCTYPE html>\n<html><head><title>Index</title></head>\n"
                     "<body>tables moved</body></html>\n"},
        {"data.dbf", "<?xml version=\"1.0\"?>\n<rows><row id=\"1\"/></rows>\n"},
        {"noise.dbf", randomBytes},
        // A known signature, but descriptors of no field type.
        {"garbled.dbf", TableBuilder(0x03)
                            .RawDescriptor(std::string(32, '\x01'))
                            .Write(dir.Path(), "garbled.dbf")},
    };
    for (const auto& [name, bytes] : files) {
        const std::string path =
            std::string(name) == "garbled.dbf" ? bytes : dir.Write(name, bytes);
        const Conversion run = Convert(path, dir.File("out.txt"), {"/H"});
        EXPECT_EQ(run.Process.ExitCode, 1) << name;
        EXPECT_EQ(run.Process.Stdout, "EDBFError: " + path + " is not a dBase table\n") << name;
        EXPECT_FALSE(run.TargetExists) << name;
    }
}

// 16-byte descriptors after an 8-byte header (count, date as month, day,
// year, record length), a fixed area of 32 descriptors, records at 521.
TEST(Tables, DBaseTwoIsReadInItsOwnLayout) {
    TempDir dir;
    auto descriptor = [](std::string name, char type, std::uint8_t length, std::uint8_t decimals) {
        name.resize(11, '\0');
        return name + type + char(length) + Hex("00 00") + char(decimals);
    };
    std::string bytes = Hex("02") + Le16(2) + Hex("07 1F 52") + Le16(1 + 6 + 5 + 1);
    bytes += descriptor("NAME", 'C', 6, 0) + descriptor("PAY:RATE", 'N', 5, 2) +
             descriptor("OK", 'L', 1, 0) + "\r";
    bytes.resize(521, '\0');
    bytes += " Smith  6.00T";
    bytes += "*Jones 12.50F";
    bytes += "\x1A";
    const std::string table = dir.Write("old.dbf", bytes);
    const Conversion run = Convert(table, dir.File("out.txt"), {"/H"});
    EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Stdout;
    EXPECT_EQ(run.Target, "NAME\tPAY:RATE\tOK\r\nSmith \t6\t1\r\n");
}

// Real tables: the dBase II table of the corpus, and a Visual FoxPro
// signature on a header without the 263-byte area after the descriptors,
// whose header length leaves room for 12 of its 21 descriptors.
TEST(Tables, CorpusTablesWithOddHeaders) {
    const fs::path corpus(OSTRANE_CORPUS_DIR);
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    TempDir dir;
    const Conversion two =
        Convert((corpus / "infused-dbf/spec/fixtures/dbase_02.dbf").string(), dir.File("a.txt"),
                {"/H", "/FIELDS=emp:nmbr;last;first", "/RECORDSEPARATOR=LF"});
    EXPECT_EQ(two.Process.ExitCode, 0) << two.Process.Stdout;
    EXPECT_TRUE(two.Target.starts_with("EMP:NMBR\tLAST\tFIRST\n2\tStegman   \tJoe       \n"))
        << two.Target.substr(0, 200);
    EXPECT_EQ(std::count(two.Target.begin(), two.Target.end(), '\n'), 1 + 9);

    const Conversion corrupted =
        Convert((corpus / "albfernandez-javadbf/src/test/resources/bug-33-corrupted-file-sync-mode/"
                          "myfileafter-corrupted.dbf")
                    .string(),
                dir.File("b.txt"), {"/H", "/RECORDSEPARATOR=LF"});
    EXPECT_EQ(corrupted.Process.ExitCode, 0) << corrupted.Process.Stdout;
    const std::string header = corrupted.Target.substr(0, corrupted.Target.find('\n'));
    EXPECT_EQ(std::count(header.begin(), header.end(), '\t'), 20) << header;
}

// A memo text that ends in a NUL byte (a biography in a Visual FoxPro
// table) is text, not binary data written as base64.
TEST(Tables, CorpusMemoEndingInANulIsText) {
    const fs::path table =
        fs::path(OSTRANE_CORPUS_DIR) / "luads-php-xbase/tests/Resources/foxpro/vfp.dbf";
    if (!fs::is_regular_file(table)) GTEST_SKIP() << "no corpus table " << table;
    TempDir dir;
    const Conversion run = Convert(table.string(), dir.File("bio.jsonl"), {"/JSON", "/FIELDS=bio"});
    EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Stdout;
    EXPECT_TRUE(run.Target.starts_with("{\"BIO\":\"Groot (")) << run.Target.substr(0, 80);
}

// A T field of six characters holds a time of day (HHMMSS) and no date:
// midnight is 00:00:00 in every output, never the date 1899-12-30.
TEST(Tables, TimeOfDayFieldsPrintTheTimeAlone) {
    TempDir dir;
    const std::string table = TableBuilder(0x03)
                                  .Field("CLOCK", 'T', 6)
                                  .Row({"000000"})
                                  .Row({"073005"})
                                  .Row({""})
                                  .Write(dir.Path(), "t.dbf");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "00:00:00\r\n07:30:05\r\n\r\n"},
        {{"/TRIM"}, "00:00:00\r\n07:30:05\r\n\r\n"},
        {{"/CSV"}, "CLOCK\r\n00:00:00\r\n07:30:05\r\n\"\"\r\n"},
        {{"/JSON"}, "{\"CLOCK\":\"00:00:00\"}\n{\"CLOCK\":\"07:30:05\"}\n{\"CLOCK\":null}\n"},
    };
    for (const auto& [switches, expected] : cases) {
        const Conversion run = Convert(table, dir.File("out.txt"), switches);
        EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Stdout;
        EXPECT_EQ(run.Target, expected) << (switches.empty() ? "plain" : switches.front());
    }
}

} // namespace
} // namespace ostrane::test
