// Splitting a command-line text, and the program's own start: banner and
// the error line.
#include <gtest/gtest.h>

#include <filesystem>

#include "converter/CmdLineHelper.h"
#include "support/Conversion.h"
#include "support/Process.h"

namespace ostrane {
namespace {

// Every argument of a command line, the program name included.
std::vector<std::string> SplitAll(const std::string& commandLine) {
    std::vector<std::string> arguments;
    // The cursor is passed by reference and moved past each argument that is read; the loop stops
    // on the first call that finds no argument, so one reused string collects every argument in
    // order.
    const char* cursor = commandLine.c_str();
    std::string argument;
    while (ScanArgument(cursor, &argument, nullptr)) arguments.push_back(argument);
    return arguments;
}

// Each case pairs a line with the arguments expected after the program name "p". Read together,
// the cases expect 2n backslashes before a quote to give n backslashes and let the quote open or
// close quoting, 2n+1 to give n and a literal quote, and backslashes before anything else to stay
// as they are; `"a""b"` closes and reopens the quotes to give ab.
TEST(ScanArgumentTest, QuotesAndBackslashes) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {R"(p "/FILTER=[CITY] = \"Oslo\"")", {R"(/FILTER=[CITY] = "Oslo")"}},
        {R"(p a\\"b c")", {R"(a\b c)"}},
        {R"(p a\\\"b)", {R"(a\"b)"}},
        {R"(p "a""b")", {"ab"}},
        {R"(p a\b c\\d e\)", {R"(a\b)", R"(c\\d)", R"(e\)"}},
        {R"(p \\\\"x y" z)", {R"(\\x y)", "z"}},
        {R"(p \\\\\"x y)", {R"(\\"x)", "y"}},
        {R"(p a"b c"d)", {"ab cd"}},
        {R"(p "a b)", {"a b"}},
        {R"(p "" x)", {"", "x"}},
        {"  p   a  ", {"a"}},
        {"p", {}},
    };
    // Each line is checked three ways that must agree: the full split, the count and each argument
    // by index.
    for (const auto& [line, expected] : cases) {
        const std::vector<std::string> all = SplitAll(line);
        ASSERT_FALSE(all.empty()) << line;
        EXPECT_EQ(all[0], "p") << line;
        EXPECT_EQ(std::vector<std::string>(all.begin() + 1, all.end()), expected) << line;
        // The count leaves out the program name, so "p" alone counts 0 and `p "" x` counts 2, the
        // empty quoted argument included.
        EXPECT_EQ(ArgumentCount(line), std::int32_t(expected.size())) << line;
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(ArgumentAt(line, std::int32_t(i + 1)), expected[i]) << line;
    }
}

TEST(ScanArgumentTest, BlanksAreBytesOneToSpace) {
    std::string line = "p";
    // Each byte from 0x01 to 0x20 is followed by "x", so 32 separators give 32 arguments and the
    // 32nd is the last "x".
    for (int c = 0x01; c <= 0x20; ++c) line += std::string(1, char(c)) + "x";
    EXPECT_EQ(ArgumentCount(line), 0x20);
    EXPECT_EQ(ArgumentAt(line, 0x20), "x");

    // Bytes from 0x7F up, UTF-8 sequences and NBSP included, are never blanks.
    const std::string high = "p \x7F\x80\xA0\xFF \xC3\xA9t\xC3\xA9";
    // The expected split puts the 0x7F and 0xFF bytes and the two-byte sequences inside the
    // arguments, never between them.
    EXPECT_EQ(SplitAll(high),
              (std::vector<std::string>{"p", "\x7F\x80\xA0\xFF", "\xC3\xA9t\xC3\xA9"}));
}

TEST(ScanArgumentTest, CursorAndLength) {
    const std::string line = R"(  ab"c d"  e)";
    const char* cursor = line.c_str();
    // 99 is set first, so the checks show the call really writes the length.
    std::size_t length = 99;
    // No string is asked for here, only the length: `ab"c d"` counts 5, the quotes being dropped.
    ASSERT_TRUE(ScanArgument(cursor, nullptr, &length));
    EXPECT_EQ(length, 5u);   // abc d
    EXPECT_EQ(*cursor, ' '); // the ending blank is left for the next call
    // A stale value shows that the argument is replaced, not appended to.
    std::string argument = "stale";
    ASSERT_TRUE(ScanArgument(cursor, &argument, &length));
    EXPECT_EQ(argument, "e");
    EXPECT_EQ(length, 1u);
    length = 99;
    // At the end of the text the call returns false and sets the length to 0.
    EXPECT_FALSE(ScanArgument(cursor, &argument, &length));
    EXPECT_EQ(length, 0u);

    // A null cursor is handled like an empty text: false, with length 0.
    const char* none = nullptr;
    length = 99;
    EXPECT_FALSE(ScanArgument(none, nullptr, &length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(ArgumentCount(""), 0);
    EXPECT_EQ(ArgumentCount(" \t "), 0);
}

TEST(ArgumentAtTest, MissingArgumentsAreEmptyAndZeroIsTheProgram) {
    // Indexes beyond the last argument give an empty string rather than failing.
    EXPECT_EQ(ArgumentAt("p a", 2), "");
    EXPECT_EQ(ArgumentAt("p a", 9), "");
    EXPECT_EQ(ArgumentAt("", 1), "");
    // Index 0 or any negative index ignores the "p" of the text and gives the path of the running
    // executable, read here from /proc/self/exe.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(ArgumentAt("p a", 0), self);
    EXPECT_EQ(ArgumentAt("p a", -3), self);
    EXPECT_EQ(ProgramPath(), self);
}

// The program itself.

test::ProcessResult RunOstrane(std::vector<std::string> arguments) {
    // The executable's path is put first, so callers list only the program's own arguments.
    arguments.insert(arguments.begin(), OSTRANE_BINARY);
    return test::RunProcess(arguments);
}

// Without arguments the banner is all that was asked for; with a source
// alone (a switch is no target) it shows what is missing, as a usage error.
TEST(ProgramTest, FewerThanTwoFilesShowTheBanner) {
    // Each case gives the arguments and the exit status expected: 0 when nothing was passed, 2
    // when a source came without a target.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{}, 0},
        {{"a.dbf"}, 2},
        {{"a.dbf", "/H"}, 2},
    };
    for (const auto& [arguments, status] : cases) {
        const test::ProcessResult r = RunOstrane(arguments);
        // Every case prints the same banner on standard output and nothing on standard error.
        EXPECT_EQ(r.Stdout, test::ExpectedBanner);
        EXPECT_EQ(r.Stderr, "");
        EXPECT_EQ(r.ExitCode, status) << arguments.size();
    }
}

TEST(ProgramTest, BadEscapeEndsWithOneErrorLineBeforeTouchingFiles) {
    test::TempDir dir;
    // Each switch has a bad escape after the "=", paired with the single line the program must
    // print for it.
    const std::pair<std::string, std::string> cases[] = {
        {"/DELIMITER=\\t", "EConvertError: 't' is not a valid integer value\n"},
        {"/qualifier=\\", "EConvertError: '' is not a valid integer value\n"},
    };
    for (const auto& [escape, line] : cases) {
        // a.dbf is never created, so the expected output shows the switch being rejected before
        // the missing source could be reported.
        const test::ProcessResult r = RunOstrane({dir.File("a.dbf"), dir.File("b.txt"), escape});
        EXPECT_EQ(r.Stdout, line);
        EXPECT_EQ(r.ExitCode, 1);
        // The target file must not exist afterwards, so the run stopped before creating it.
        EXPECT_FALSE(std::filesystem::exists(dir.File("b.txt")));
    }
}

} // namespace
} // namespace ostrane
