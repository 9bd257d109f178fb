// Whole conversions: the real program on tables written byte by byte, its
// output file compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <regex>

#include "support/Conversion.h"
#include "support/Corpus.h"
#include "support/Process.h"
#include "support/TableBuilder.h"

namespace ostrane::test {
namespace {

namespace fs = std::filesystem;

void ExpectSuccess(const Conversion& run) {
    // The program's standard output is printed when the exit code is not 0.
    EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Stdout;
    EXPECT_EQ(run.Process.Stdout, "");
    EXPECT_EQ(run.Process.Stderr, ""); // no progress when stderr is no terminal
}

void ExpectError(const Conversion& run, const std::string& line) {
    EXPECT_EQ(run.Process.ExitCode, 1);
    // An error is exactly one line on standard output, with exit status 1.
    EXPECT_EQ(run.Process.Stdout, line + "\n");
}

TEST(Convert, SmithUnderEachSwitch) {
    TempDir dir;
    const std::string table = SmithTable(dir);
    // The expected texts put the name as "Smith" padded to 10 characters.
    const std::string smith = "Smith     ";
    struct Case {
        std::vector<std::string> Switches;
        std::string Output;
    };
    // As the expected texts show, switches match in any letter case, /FIELDS keeps the table's
    // field order whatever order it lists, /FIXED pads every column (a number on the left, as in "
    // 42"), escapes such as \34, \124 and \$2C give one character while \0 gives none, and of two
    // /RECORDSEPARATOR switches the first one is used.
    const Case cases[] = {
        {{}, smith + "\t42\t1\r\n"},
        {{"/H", "/F"}, "NAME\tAGE\tOK\r\nS\tN\tL\r\n" + smith + "\t42\t1\r\n"},
        {{"/f", "/h"}, "NAME\tAGE\tOK\r\nS\tN\tL\r\n" + smith + "\t42\t1\r\n"},
        // The delimiter goes between the selected fields only.
        {{"/FIELDS=age;ok", "/H"}, "AGE\tOK\r\n42\t1\r\n"},
        {{"/FIELDS=AGE;Ok", "/F"}, "N\tL\r\n42\t1\r\n"},
        {{"/FIELDS=ok;age", "/H", "/F"}, "AGE\tOK\r\nN\tL\r\n42\t1\r\n"},
        {{"/FIELDS=ok", "/H"}, "OK\r\n1\r\n"},
        {{"/FIELDS=name;ok"}, smith + "\t1\r\n"},
        {{"/FIELDS=age;ok", "/FIXED", "/H", "/F"}, "AGE\tOK\r\nN  \tL \r\n 42\t1 \r\n"},
        {{"/FIELDS=age;ok", "/QUALIFIER=\\34", "/DELIMITER=;", "/H"},
         "\"AGE\";\"OK\"\r\n\"42\";\"1\"\r\n"},
        {{"/FIELDS=age;ok", "/FIXED", "/QUALIFIER='", "/DELIMITER=,", "/F"},
         "'N  ','L '\r\n' 42','1 '\r\n"},
        {{"/FIELDS="}, smith + "\t42\t1\r\n"},
        {{"/FIXED"}, smith + "\t 42\t1 \r\n"},
        {{"/FIXED", "/H", "/F"},
         "NAME      \tAGE\tOK\r\nS         \tN  \tL \r\n" + smith + "\t 42\t1 \r\n"},
        {{"/QUALIFIER=\\34", "/H"},
         "\"NAME\"\t\"AGE\"\t\"OK\"\r\n\"" + smith + "\"\t\"42\"\t\"1\"\r\n"},
        {{"/QUALIFIER=\\0"}, smith + "\t42\t1\r\n"},
        {{"/RECORDSEPARATOR=LF", "/H"}, "NAME\tAGE\tOK\n" + smith + "\t42\t1\n"},
        {{"/RECORDSEPARATOR=cr"}, smith + "\t42\t1\r"},
        {{"/RECORDSEPARATOR=CR", "/RECORDSEPARATOR=CRLF"}, smith + "\t42\t1\r"},
        {{"/DELIMITER="}, smith + "421\r\n"},
        {{"/DELIMITER=\\0", "/H"}, "NAMEAGEOK\r\n" + smith + "421\r\n"},
        {{"/DELIMITER=ab"}, smith + "ab42ab1\r\n"},
        {{"/DELIMITER=\\124"}, smith + "|42|1\r\n"},
        {{"/DELIMITER=\\$2C", "/FIXED"}, smith + ", 42,1 \r\n"},
    };
    for (const Case& c : cases) {
        const Conversion run = Convert(table, dir.File("out.txt"), c.Switches);
        std::string title;
        // The switches are joined into a title that names the failing case.
        for (const std::string& s : c.Switches) title += s + " ";
        ExpectSuccess(run);
        EXPECT_EQ(run.Target, c.Output) << title;
    }
}

TEST(Convert, NullFieldUnderAQualifierIsLeftEmpty) {
    TempDir dir;
    const std::string table = TableBuilder(0x03)
                                  .Field("NAME", 'C', 10)
                                  .Field("AGE", 'N', 3)
                                  .Field("OK", 'L', 1)
                                  .Row({"Smith", "", "F"})
                                  .Row({"", "7", ""})
                                  .Write(dir.Path(), "t.dbf");
    const Conversion run = Convert(table, dir.File("out.txt"), {"/QUALIFIER=\\34"});
    ExpectSuccess(run);
    // Empty values stay empty, without qualifiers, while "F" is written as a qualified "0".
    EXPECT_EQ(run.Target, "\"Smith     \"\t\t\"0\"\r\n\t\"7\"\t\r\n");
}

TEST(Convert, QualifierInsideAValueIsDoubled) {
    TempDir dir;
    const std::string table = TableBuilder(0x03)
                                  .Field("NAME", 'C', 8)
                                  .Row({"O'Brien"})
                                  .Row({"''"})
                                  .Write(dir.Path(), "t.dbf");
    const Conversion run = Convert(table, dir.File("out.txt"), {"/QUALIFIER='"});
    ExpectSuccess(run);
    // The value '' is padded to 8, two quotes and six spaces; doubling the two gives four, so the
    // line holds five quotes, six spaces and a closing quote.
    EXPECT_EQ(run.Target, "'O''Brien '\r\n'''''      '\r\n");
}

TEST(Convert, TypeLineLetters) {
    TempDir dir;
    TableBuilder builder(0x03);
    const std::string types = "+I0248@BCDFNGLMOPTYXQVW";
    // Each of the 23 type letters gets a 4-byte field named after it.
    for (char type : types) builder.Field(std::string("F") + type, type, 4);
    const std::string table = builder.Write(dir.Path(), "types.dbf");
    const Conversion run = Convert(table, dir.File("out.txt"), {"/F", "/DELIMITER="});
    ExpectSuccess(run);
    // The type line holds one letter for each field in order, with no delimiter; X, Q, V and W
    // each come out as '<'.
    EXPECT_EQ(run.Target, "AABSIDTBSDNNOLMFGTC<<<<\r\n");
}

TEST(Convert, MemoWithLineBreaksUnderAQualifier) {
    TempDir dir;
    const std::string table = TableBuilder(0x83)
                                  .Field("ID", 'N', 2)
                                  .Field("NOTE", 'M', 10)
                                  .Row({" 1", "         1"})
                                  .Row({" 2", ""})
                                  .Write(dir.Path(), "memo.dbf");
    MemoBuilder(MemoBuilder::Layout::DBase, 0)
        .TerminatedBlock(1, "line one\r\nline \"two\"\tend")
        .Write(dir.Path(), "memo.dbt");
    const Conversion run = Convert(table, dir.File("out.txt"), {"/QUALIFIER=\\34"});
    ExpectSuccess(run);
    // The memo's CR LF and tab stay inside the qualifiers and its two quotes are doubled.
    EXPECT_EQ(run.Target, "\"1\"\t\"line one\r\nline \"\"two\"\"\tend\"\r\n\"2\"\t\r\n");
}

TEST(Convert, LogicalsAsOneAndZero) {
    TempDir dir;
    const std::string table = TableBuilder(0x03)
                                  .Field("OK", 'L', 1)
                                  .Row({"T"})
                                  .Row({"F"})
                                  .Row({""})
                                  .Row({"?"})
                                  .Row({"y"})
                                  .Row({"n"})
                                  .Write(dir.Path(), "t.dbf");
    const Conversion run = Convert(table, dir.File("out.txt"), {"/RECORDSEPARATOR=LF"});
    ExpectSuccess(run);
    // "?" is dBase's mark of a value never set: no value, not false.
    EXPECT_EQ(run.Target, "1\n0\n\n\n1\n0\n");
}

TEST(Convert, RecordCountsAndDeletedRecords) {
    TempDir dir;
    struct Case {
        const char* Title;
        TableBuilder Table;
        std::vector<std::string> Switches;
        std::string Output;
        // Most cases expect no warning.
        std::string Stderr = "";
    };
    Case cases[] = {
        {"no records, header and type line",
         TableBuilder(0x03).Field("A", 'C', 2),
         {"/H", "/F"},
         "A\r\nS\r\n"},
        {"every record deleted",
         TableBuilder(0x03).Field("A", 'C', 2).DeletedRow({"x"}).DeletedRow({"y"}),
         {},
         ""},
        {"every record deleted, with a filter",
         TableBuilder(0x03).Field("A", 'C', 2).DeletedRow({"x"}),
         {"/FILTER=1 +"},
         ""},
        {"deleted records skipped",
         TableBuilder(0x03).Field("A", 'C', 2).Row({"a"}).DeletedRow({"b"}).Row({"c"}),
         {},
         "a \r\nc \r\n"},
        {"no fields", TableBuilder(0x03).Row({}).Row({}), {"/H"}, "\r\n\r\n\r\n"},
        {"header counts more records than the file holds",
         TableBuilder(0x03).Field("A", 'C', 2).Row({"a"}).RecordCount(1000000000),
         {},
         "a \r\n",
         "ostrane: warning: the table header counts 1000000000 records but the file holds 1; 1 "
         "were read\n"},
        {"whole records beyond the header's count",
         TableBuilder(0x03).Field("A", 'C', 2).Row({"a"}).Row({"b"}).Row({"c"}).RecordCount(1),
         {},
         "a \r\n",
         "ostrane: warning: the file holds 2 whole records beyond the 1 that the table header "
         "counts; they were not read\n"},
        {"record length one short of the fields",
         TableBuilder(0x03)
             .Field("A", 'C', 2)
             .Field("B", 'C', 1)
             .Row({"a", "1"})
             .Row({"b", "2"})
             .RecordLength(3),
         {},
         "a \t1\r\nb \t2\r\n",
         "ostrane: warning: the table header gives records of 3 bytes but its fields take 4; "
         "records were read as 4 bytes\n"},
    };
    for (const Case& c : cases) {
        // Every case rewrites t.dbf in the same folder.
        const std::string table = c.Table.Write(dir.Path(), "t.dbf");
        const Conversion run = Convert(table, dir.File("out.txt"), c.Switches);
        EXPECT_EQ(run.Process.ExitCode, 0) << c.Title;
        EXPECT_EQ(run.Process.Stdout, "") << c.Title;
        EXPECT_EQ(run.Process.Stderr, c.Stderr) << c.Title;
        // A target is created even when no record is written.
        EXPECT_TRUE(run.TargetExists) << c.Title;
        EXPECT_EQ(run.Target, c.Output) << c.Title;
    }
}

// A table without a code page (language driver 0) holding cp866 text.
TEST(Convert, CodePageSwitch) {
    TempDir dir;
    const std::string table = TableBuilder(0x03)
                                  .Field("NAME", 'C', 6)
                                  .Row({"\x8C\xA8\xE0"}) // Мир in cp866
                                  .Write(dir.Path(), "t.dbf");
    const Conversion run =
        Convert(table, dir.File("out.txt"), {"/CODEPAGE=866", "/RECORDSEPARATOR=LF"});
    ExpectSuccess(run);
    // Three bytes of text become six in UTF-8, and the field's three remaining spaces follow.
    EXPECT_EQ(run.Target, "\xD0\x9C\xD0\xB8\xD1\x80   \n");

    // NONE: the bytes are copied, and the user is told how to name them.
    const Conversion asStored =
        Convert(table, dir.File("out.txt"), {"/CODEPAGE=none", "/RECORDSEPARATOR=LF"});
    EXPECT_EQ(asStored.Process.ExitCode, 0);
    // The stored bytes pass through unchanged under NONE.
    EXPECT_EQ(asStored.Target, "\x8C\xA8\xE0   \n");
    EXPECT_EQ(asStored.Process.Stderr,
              "ostrane: warning: 1 text is not valid UTF-8 and no code page decodes them, so they "
              "were written as stored. Name the code page with /CODEPAGE=, for example "
              "/CODEPAGE=1252\n");

    // A new target name makes TargetExists show that this failing run created nothing.
    const Conversion unknown = Convert(table, dir.File("new.txt"), {"/CODEPAGE=nonsense"});
    EXPECT_EQ(unknown.Process.ExitCode, 1);
    EXPECT_EQ(unknown.Process.Stdout,
              "EConvertError: 'nonsense' is not a code page this system can convert\n");
    EXPECT_FALSE(unknown.TargetExists);
}

TEST(Convert, MissingSourceFailsAndCreatesNoTarget) {
    TempDir dir;
    // None of the switches can keep a missing source from being reported.
    const Conversion run = Convert(dir.File("none.dbf"), dir.File("out.txt"), {"/H"});
    EXPECT_EQ(run.Process.ExitCode, 1);
    EXPECT_EQ(run.Process.Stdout, "dBase file not found.\n");
    EXPECT_FALSE(run.TargetExists);
}

TEST(Convert, FixedMemoOverTheLimitStopsTheRun) {
    TempDir dir;
    // The deleted first record points to block 1, which then comes twice among the live records,
    // with block 2 between them.
    const std::string table = TableBuilder(0x83)
                                  .Field("NOTE", 'M', 10)
                                  .DeletedRow({"         1"})
                                  .Row({"         1"})
                                  .Row({"         2"})
                                  .Row({"         1"})
                                  .Write(dir.Path(), "t.dbf");
    MemoBuilder(MemoBuilder::Layout::DBase, 0)
        .TerminatedBlock(1, "short")
        .TerminatedBlock(2, std::string(4097, 'x'))
        .Write(dir.Path(), "t.dbt");
    const Conversion run = Convert(table, dir.File("out.txt"), {"/FIXED", "/H"});
    // The message numbers the record 2, its place among live records; counting the deleted one it
    // is the third.
    ExpectError(run, "EConvertError: Format result longer than 4096 characters (record 2)");
    EXPECT_FALSE(run.TargetExists); // a failed run leaves no half a target

    // Exactly 4096 bytes still fit.
    MemoBuilder(MemoBuilder::Layout::DBase, 0)
        .TerminatedBlock(1, "short")
        .TerminatedBlock(2, std::string(4096, 'x'))
        .Write(dir.Path(), "t.dbt");
    // Without /H the second run writes only the three live records.
    const Conversion fits = Convert(table, dir.File("out.txt"), {"/FIXED"});
    ExpectSuccess(fits);
    // The short memo is padded to the field's 10 characters, while the 4096-byte memo is written
    // whole.
    EXPECT_EQ(fits.Target, "short     \r\n" + std::string(4096, 'x') + "\r\nshort     \r\n");
}

TEST(Convert, TargetNeverOverwritesAFileBeingRead) {
    TempDir dir;
    const std::string table =
        TableBuilder(0x83).Field("NOTE", 'M', 10).Row({"         1"}).Write(dir.Path(), "Cust.dbf");
    const std::string memo = MemoBuilder(MemoBuilder::Layout::DBase, 0)
                                 .TerminatedBlock(1, "hello")
                                 .Write(dir.Path(), "CUST.DBT");
    fs::create_directory(dir.File("sub"));
    fs::create_hard_link(table, dir.File("hard.txt"));
    fs::create_symlink(table, dir.File("soft.txt"));
    fs::create_hard_link(memo, dir.File("memo-link.txt"));
    // The bytes are saved first, so each refused run can be shown to have left both files
    // untouched.
    const std::string tableBytes = ReadFileBytes(table);
    const std::string memoBytes = ReadFileBytes(memo);

    // Every target reaches the table or its memo: the same path, paths through ".." and ".", a
    // hard link, a symlink, the memo itself and a hard link to the memo.
    const std::string targets[] = {
        table,
        dir.Path() + "/sub/../Cust.dbf",
        dir.Path() + "/./Cust.dbf",
        dir.File("hard.txt"),
        dir.File("soft.txt"),
        memo,
        dir.File("memo-link.txt"),
    };
    for (const std::string& target : targets) {
        const Conversion run = Convert(table, target, {"/H"});
        ExpectError(run, "EFCreateError: Cannot create file " + target);
        EXPECT_EQ(ReadFileBytes(table), tableBytes) << target;
        EXPECT_EQ(ReadFileBytes(memo), memoBytes) << target;
    }
    // The same table by a relative name, run from its folder.
    ProcessOptions options;
    options.WorkingDirectory = dir.Path();
    // The C locale keeps the error text fixed.
    options.Environment = {{"LC_ALL", "C"}, {"LANG", "C"}};
    const ProcessResult relative = RunProcess({OSTRANE_BINARY, "Cust.dbf", "cust.dbt"}, options);
    // "cust.dbt" differs from the memo's file name only in letter case and is refused all the
    // same.
    EXPECT_EQ(relative.Stdout, "EFCreateError: Cannot create file cust.dbt\n");
    EXPECT_EQ(ReadFileBytes(memo), memoBytes);

    // Another file of a similar name is a fair target.
    const Conversion other = Convert(table, dir.File("Cust.txt"));
    ExpectSuccess(other);
    EXPECT_EQ(other.Target, "hello\r\n");
}

TEST(Convert, WriteErrorStopsTheRun) {
    // Writes to /dev/full fail with no space left; systems without it skip the test.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    const Conversion run = Convert(SmithTable(dir), "/dev/full", {"/H"});
    // A device is written as a stream: the error line goes to standard
    // error, after the reason.
    EXPECT_EQ(run.Process.ExitCode, 1);
    EXPECT_EQ(run.Process.Stdout, "");
    EXPECT_EQ(run.Process.Stderr,
              "ostrane: /dev/full: No space left on device\nEWriteError: Stream write error\n");
}

TEST(Convert, UnwritableTargetFailsBeforeAnyRecord) {
    TempDir dir;
    // The missing folders make the target impossible to create, so the run fails at once with one
    // error line.
    const Conversion run = Convert(SmithTable(dir), dir.File("no/such/folder/out.txt"));
    ExpectError(run, "EFCreateError: Cannot create file " + dir.File("no/such/folder/out.txt"));
}

// Every table of both corpus folders converts without a crash: a finished
// run, or one clean error line.  A part of the corpora at a time.
class CorpusConversions : public ::testing::TestWithParam<CorpusPart> {
protected:
    void SetUp() override {
        // The test skips when that part's corpus folder is missing.
        if (GetParam().Missing) GTEST_SKIP() << "no corpus at " << GetParam().Corpus;
    }
};

TEST_P(CorpusConversions, FinishOrStopWithOneErrorLine) {
    const CorpusPart& part = GetParam();
    // A failure must be one line, an error name starting with E followed by a message.
    const std::regex errorLine("E[A-Za-z]+: [^\n]+\n");
    // Any number of warning lines is allowed on standard error, none included.
    const std::regex warningLines("(ostrane: warning: [^\n]+\n)*");
    TempDir dir;
    for (const std::string& path : part.Tables) {
        const std::string table = part.Corpus + "/" + path;
        // Each table runs twice, once without switches and once with header, type line, fixed
        // width and quote qualifier together.
        for (const std::vector<std::string>& switches :
             {std::vector<std::string>{},
              std::vector<std::string>{"/H", "/F", "/FIXED", "/QUALIFIER=\\34"}}) {
            const Conversion run = Convert(table, dir.File("out.txt"), switches);
            const ProcessResult& p = run.Process;
            EXPECT_EQ(p.Signal, 0) << table;
            EXPECT_FALSE(p.TimedOut) << table;
            // Success must leave standard output empty, and failure must exit 1 with exactly one
            // error line.
            EXPECT_TRUE((p.ExitCode == 0 && p.Stdout.empty()) ||
                        (p.ExitCode == 1 && std::regex_match(p.Stdout, errorLine)))
                << table << " exit " << p.ExitCode << ": " << p.Stdout;
            EXPECT_TRUE(std::regex_match(p.Stderr, warningLines)) << table << ": " << p.Stderr;
            // Failing tables are printed for information; an error line alone does not fail the
            // test.
            if (p.ExitCode != 0) {
                std::cout << "[ corpus   ] " << table
                          << (switches.empty() ? "" : " (/H /F /FIXED /QUALIFIER)") << ": "
                          << p.Stdout;
            }
        }
    }
}

// One instance runs per corpus part, named by CorpusPartName.
INSTANTIATE_TEST_SUITE_P(Real, CorpusConversions, ::testing::ValuesIn(CorpusParts()),
                         CorpusPartName);

} // namespace
} // namespace ostrane::test
