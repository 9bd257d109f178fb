/*
 * Tests the expression layer's text helpers: reading date and time text against a picture format,
 * judging whether text is a float, a number, letters or a date-time, stripping currency and
 * thousand marks, replacing and searching substrings with optional case folding, splitting tokens,
 * and padding. Every fixture test runs under the C locale profile with the current year fixed at
 * 2025, so the two-digit year window and the separators are the same on every machine. Tests that
 * need other separators stack a further ScopedFormatSettings for their own span. Tests that need
 * another ANSI charset set it and put the saved one back at the end. Most tests walk a table and
 * echo the input on failure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "expression/TextHelpers.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "util/QzIUtils.h"

namespace ostrane {
namespace {

// Pins the locale and the year of the two-digit window.
class TextHelpersTest : public ::testing::Test {
protected:
    // The guard member is built before this body runs, so the C profile holds for the whole test;
    // the fixed year decides where two-digit years fall.
    TextHelpersTest() : guard_(CLocaleProfile()) { SetCurrentYearForTests(2025); }
    // Clears the year override at teardown; the guard member is destroyed after this body, once
    // the year is back.
    ~TextHelpersTest() override { SetCurrentYearForTests(0); }

private:
    ScopedFormatSettings guard_;
};

// Expected values are sums of a date and a time, as the table below adds them.
double Date(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
// Seconds and milliseconds default to zero because most cases give only hours and minutes.
double Time(int h, int n, int s = 0, int ms = 0) {
    return EncodeTime(h, n, s, ms);
}

// One parse case; an expected 0 is what the call returns for the rejected inputs below, such as a
// day of 32, "24:00" or an empty text.
struct DateTimeCase {
    const char* text;
    const char* format;
    char dateSep;
    double expected;
};

TEST_F(TextHelpersTest, DateTimeFromString) {
    // Traces: "10:30 PM" gives 22:30, "12:15 AM" gives 0:15 and "12:15 PM" stays 12:15. With the
    // year fixed at 2025, "75" reads as 1975 and "74" as 2074, and a single "5" under "Y" as 2005.
    // Format letters match in either case. "MMM" takes a month number or name but not "003". A
    // text holding only a time against a date format gives the time alone. A fraction ".5" under
    // "Z" gives 5 ms, not 500.
    const std::vector<DateTimeCase> cases{
        {"25/12/2003", "DD/MM/YYYY", '/', Date(2003, 12, 25)},
        {"5/3/03 10:30 PM", "D/M/YY HH:NN", '/', Date(2003, 3, 5) + Time(22, 30)},
        {"Dec 25, 2003", "MMM DD, YYYY", ' ', Date(2003, 12, 25)},
        {"10:30", "DD/MM/YYYY HH:NN", '/', Time(10, 30)},
        {"25/12/2003", "dd/mm/yyyy", '/', Date(2003, 12, 25)},
        {"2003-12-25", "YYYY-MM-DD", '-', Date(2003, 12, 25)},
        {"25/03/2003", "DD/MMM/YYYY", '/', Date(2003, 3, 25)},  // "03" by number
        {"25/Mar/2003", "DD/MMM/YYYY", '/', Date(2003, 3, 25)}, // by name
        {"25/MARCH/2003", "DD/MMMMM/YYYY", '/', Date(2003, 3, 25)},
        {"25/003/2003", "DD/MMM/YYYY", '/', 0},      // no such month
        {"1/1/75", "D/M/YY", '/', Date(1975, 1, 1)}, // window of 2025
        {"1/1/74", "D/M/YY", '/', Date(2074, 1, 1)},
        {"1/1/5", "D/M/Y", '/', Date(2005, 1, 1)},
        {"12:15 AM", "HH:NN", '/', Time(0, 15)},
        {"12:15 PM", "HH:NN", '/', Time(12, 15)},
        {"1:15 pm", "H:NN", '/', Time(13, 15)},
        {"24:00", "HH:NN", '/', 0}, // skipped
        {"10:30:45.5", "HH:NN:SS.Z", '/', Time(10, 30, 45, 5)},
        {"32/12/2003", "DD/MM/YYYY", '/', 0}, // day out of range
        {"", "DD/MM/YYYY", '/', 0},
    };
    for (const auto& c : cases) {
        // The time separator is ':' in every case; only the date separator varies, and it is a
        // space for the month-name format.
        EXPECT_DOUBLE_EQ(DateTimeFromString(c.text, c.format, c.dateSep, ':'), c.expected)
            << c.text << " / " << c.format;
    }
}

TEST_F(TextHelpersTest, DateTimeFromStringErrors) {
    // Inputs that throw EConvertError instead of returning 0; the message is compared exactly.
    struct ErrorCase {
        const char* text;
        const char* format;
        const char* message;
    };
    // Days that do not exist in their month fail when encoded, unlike the day of 32 above, which
    // only gives 0. A non-digit inside a numeric part is reported with the whole part as it stood
    // in the text.
    const std::vector<ErrorCase> cases{
        {"31/04/2003", "DD/MM/YYYY", "Invalid argument to date encode"},
        {"29/02/2003", "DD/MM/YYYY", "Invalid argument to date encode"},
        {"x5/12/2003", "DD/MM/YYYY", "'x5' is not a valid integer value"},
        {"10:3x", "HH:NN", "'3x' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        try {
            DateTimeFromString(c.text, c.format, '/', ':');
            // Reaching this line means nothing was thrown; an exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << c.text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.text;
        }
    }
}

// The text and the format are aligned at their separators in one pass: two
// megabytes whose every position differs take no noticeable time.
TEST_F(TextHelpersTest, DateTimeFromStringAlignsLongTextsInOnePass) {
    // Every text character is a separator while every format character is a day letter, so no
    // position lines up. Work that grows with the square of the length would run far past the
    // bound.
    const std::string text(2000000, '/');
    const std::string format(2000000, 'D');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DateTimeFromString(text, format, '/', ':'), 0);
    // The swapped call checks the same in the other direction, where the text holds only letters
    // and the format only separators.
    EXPECT_EQ(DateTimeFromString(format, text, '/', ':'), 0);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    // The bound is loose; it only has to catch work that grows faster than the length.
    EXPECT_LT(seconds.count(), 5.0);
}

TEST_F(TextHelpersTest, IsFloatText) {
    // Digits before and after the point are optional, so ".", "+." and "e5" pass, but an exponent
    // needs digits ("1e"). Leading blanks are allowed and trailing ones are not. Under the C
    // profile "," is no decimal mark.
    const std::vector<std::pair<const char*, bool>> cases{
        {".", true},    {"1.", true},         {".5", true},  {"+.", true},  {"e5", true},
        {"1e-3", true}, {"  -1.5E+10", true}, {"12", true},  {"", false},   {" ", false},
        {"+", false},   {"1e", false},        {"1 ", false}, {"1x", false}, {"1.2.3", false},
        {"1,5", false}, {"--1", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IsFloatText(text), expected) << '"' << text << '"';
}

TEST_F(TextHelpersTest, IsFloatTextWithCommaDecimal) {
    FormatSettings fs = CLocaleProfile();
    fs.DecimalSeparator = ',';
    // This guard stacks over the fixture's, so the comma separator holds until this test ends. A
    // second separator still fails ("1,5,").
    ScopedFormatSettings guard(fs);
    EXPECT_TRUE(IsFloatText("1,5"));
    EXPECT_TRUE(IsFloatText(","));
    EXPECT_TRUE(IsFloatText("1.5")); // "." still reads as the point
    EXPECT_FALSE(IsFloatText("1,5,"));
}

TEST_F(TextHelpersTest, IsNumericText) {
    // Empty text, blanks and a lone sign all count as numeric. Blanks may stand on both sides,
    // unlike IsFloatText. No exponent is accepted, and a sign only in front.
    const std::vector<std::pair<const char*, bool>> cases{
        {"", true},        {"   ", true},  {"-", true},    {"+12", true},
        {" 12.5\t", true}, {"1.", true},   {"1e5", false}, {"1.2.3", false},
        {"1-", false},     {"1 2", false}, {"abc", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IsNumericText(text), expected) << '"' << text << '"';
}

TEST_F(TextHelpersTest, IsAlphaText) {
    // Empty text is not letters; any blank or digit fails the whole text.
    const std::vector<std::pair<const char*, bool>> cases{
        {"", false}, {"abc", true}, {"ABCxyz", true}, {"ab c", false}, {"ab1", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IsAlphaText(text), expected) << '"' << text << '"';
}

TEST_F(TextHelpersTest, IsDateTimeText) {
    // Text must use the locale's "-" or ":" and name a real date or time, so month 13 and hour 24
    // fail.
    const std::vector<std::pair<const char*, bool>> cases{
        {"2024-01-05", true}, {"2024-01-05 18:00:00", true},
        {"12:00:00", true},   {"1/5/2024", false}, // no "-" or ":" of the locale
        {"10:30", true},      {"24:00", false},
        {"abc", false},       {"2024-13-45", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IsDateTimeText(text), expected) << '"' << text << '"';
}

TEST_F(TextHelpersTest, StripNumberFormatting) {
    // All thousand commas go, but "$$5" keeps one "$": a single currency mark is removed. The
    // decimal point stays.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"$1,234.50", "1234.50"}, {"1,2,3", "123"}, {"$$5", "$5"}, {"12", "12"}, {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StripNumberFormatting(text), expected) << text;
}

// With "." as the thousand mark and "EUR" as the currency, "$" and "," are still stripped. Once
// ',' becomes the decimal separator, it stays.
TEST_F(TextHelpersTest, StripNumberFormattingWithLocaleSymbols) {
    FormatSettings fs = CLocaleProfile();
    fs.ThousandSeparator = ".";
    fs.CurrencyString = "EUR";
    ScopedFormatSettings guard(fs);
    EXPECT_EQ(StripNumberFormatting("EUR1.234,5"), "12345");
    EXPECT_EQ(StripNumberFormatting("$1.234"), "1234");
    fs.DecimalSeparator = ','; // the decimal separator stays
    ScopedFormatSettings decimalComma(fs);
    EXPECT_EQ(StripNumberFormatting("EUR1.234,5"), "1234,5");
    // Trace: in "aabb1ab2" the "ab" at index 1 goes, giving "ab1ab2". The scan goes on from there,
    // so the new "ab" at index 0 is kept and the one at index 3 goes, giving "ab12".
    fs.ThousandSeparator = "ab"; // removed left to right; no pair forms anew
    ScopedFormatSettings twoBytes(fs);
    EXPECT_EQ(StripNumberFormatting("aabb1ab2"), "ab12");
    fs.ThousandSeparator.clear(); // no separator: nothing to remove, no endless loop
    ScopedFormatSettings noSeparator(fs);
    // The "." is kept because it is now neither the thousand mark nor the decimal separator.
    EXPECT_EQ(StripNumberFormatting("1.234"), "1.234");
}

TEST_F(TextHelpersTest, ReplaceSubstring) {
    // Matches do not overlap: after "aa" in "aaa" is replaced, the scan resumes past it, giving
    // "ba". An empty or too-long pattern leaves the text unchanged, and replaceAll false replaces
    // only the first match. Ignoring case still keeps the case of the untouched characters.
    struct Case {
        const char* s;
        const char* oldPattern;
        const char* newPattern;
        bool ignoreCase, replaceAll;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"aaa", "aa", "b", false, true, "ba"},
        {"abcabc", "b", "X", false, false, "aXcabc"},
        {"abcabc", "b", "X", false, true, "aXcaXc"},
        {"abcABC", "b", "X", true, true, "aXcAXC"},
        {"abcABC", "b", "X", false, true, "aXcABC"},
        {"abc", "", "X", false, true, "abc"},
        {"", "a", "X", false, true, ""},
        {"abc", "c", "", false, true, "ab"},
        {"abc", "abcd", "X", false, true, "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceSubstring(c.s, c.oldPattern, c.newPattern, c.ignoreCase, c.replaceAll),
                  c.expected)
            << c.s << " " << c.oldPattern;
    }
}

TEST_F(TextHelpersTest, ReplaceSubstringIgnoresCaseOfTheAnsiSet) {
    // The charset is set for the process, so it is saved here and restored at the end; the EXPECT
    // checks do not return early, so the restore always runs.
    const std::string saved = AnsiCharset();
    EXPECT_EQ(ReplaceSubstring("\xE9t\xE9", "\xC9", "E", true, true),
              "\xE9t\xE9"); // UTF-8: ASCII only
    // Under CP1252 the accented lower and upper bytes fold to one another one byte for one byte.
    SetAnsiCharset("CP1252");
    EXPECT_EQ(ReplaceSubstring("\xE9t\xE9", "\xC9", "E", true, true), "EtE");
    EXPECT_EQ(ReplaceSubstring("\x9Cuvre", "\x8C", "OE", true, true), "OEuvre");
    EXPECT_EQ(ReplaceSubstring("\xDF", "SS", "x", true, true), "\xDF"); // no one-byte upper case
    SetAnsiCharset(saved);
}

// The search gives what a plain search of the upper-case texts gives, for
// short patterns and for long ones with many borders, from every start.
TEST_F(TextHelpersTest, TextSearchFindsWhatAPlainSearchFinds) {
    const std::string saved = AnsiCharset();
    SetAnsiCharset("CP1252");
    // The fixed seed makes the 400 rounds the same on every run, so a failure can be reproduced.
    std::mt19937 random(20);
    const std::string letters = "aAb\xE9\xC9";
    const auto text = [&](std::size_t length) {
        std::string s;
        // The inner draw limits each letter to the first 2 to 5 of the set, so some texts use only
        // 'a' and 'A' and repeat heavily. Under case folding these give patterns with long
        // borders.
        for (std::size_t i = 0; i < length; ++i) s += letters[random() % (random() % 4 + 2)];
        return s;
    };
    const auto upper = [](std::string s) {
        // Mirrors the charset's folding for the generated letters; 'b' can stay as it is because
        // no 'B' is ever generated.
        for (char& c : s) c = c == 'a' ? 'A' : c == '\xE9' ? '\xC9' : c;
        return s;
    };
    for (int round = 0; round < 400; ++round) {
        const std::string haystack = text(random() % 300);
        std::string pattern = text(random() % 70 + 1);
        // Every third round with a long haystack, the pattern is a 40-byte slice of it, so at
        // least one match exists.
        if (round % 3 == 0 && haystack.size() > 40) pattern = haystack.substr(random() % 20, 40);
        for (const bool ignoreCase : {false, true}) {
            const TextSearch search(pattern, ignoreCase);
            const std::string h = ignoreCase ? upper(haystack) : haystack;
            const std::string p = ignoreCase ? upper(pattern) : pattern;
            // Starts step by 7 up to the text size, so a start at the very end is checked too
            // whenever the size is a multiple of 7.
            for (std::size_t from = 0; from <= haystack.size(); from += 7) {
                // The reference is std::string::find on the folded copies, so positions must agree
                // exactly, npos included.
                ASSERT_EQ(search.Find(haystack, from), h.find(p, from))
                    << haystack << " / " << pattern << " from " << from << " " << ignoreCase;
            }
        }
    }
    // An empty pattern finds nothing, whereas std::string::find would return 0.
    EXPECT_EQ(TextSearch("", false).Find("abc"), std::string::npos);
    SetAnsiCharset(saved);
}

TEST_F(TextHelpersTest, NextToken) {
    struct Case {
        const char* source;
        std::vector<std::string> tokens;
    };
    // Each call returns the text before the next ';' and removes it and the ';' from source.
    // Trailing blanks and tabs of a token are dropped and leading ones kept, and an empty field
    // gives an empty token.
    const std::vector<Case> cases{
        {"M;F", {"M", "F"}},
        {"a;;b", {"a", "", "b"}},
        {" x \t; y", {" x", " y"}},
    };
    for (const auto& c : cases) {
        std::string source = c.source;
        for (const auto& expected : c.tokens)
            EXPECT_EQ(NextToken(';', source), expected) << c.source;
        EXPECT_EQ(source, "") << c.source;
    }
    // On an empty source the call gives an empty token and leaves the source empty.
    std::string empty;
    EXPECT_EQ(NextToken(';', empty), "");
    EXPECT_EQ(empty, "");
}

TEST(Padding, PadAndRepeat) {
    // Counts of zero or below give an empty string. Both pads cut a longer text to the width from
    // its start, so PadLeft("abcdef", 3) is "abc", not "def".
    EXPECT_EQ(RepeatChar('x', 3), "xxx");
    EXPECT_EQ(RepeatChar('x', 0), "");
    EXPECT_EQ(RepeatChar('x', -2), "");
    EXPECT_EQ(PadLeft("abc", 5, ' '), "  abc");
    EXPECT_EQ(PadRight("abc", 5, 'x'), "abcxx");
    EXPECT_EQ(PadLeft("abcdef", 3, ' '), "abc");
    EXPECT_EQ(PadRight("abcdef", 3, ' '), "abc");
    EXPECT_EQ(PadLeft("abc", 0, ' '), "");
    EXPECT_EQ(PadRight("abc", -1, ' '), "");
}

} // namespace
} // namespace ostrane
