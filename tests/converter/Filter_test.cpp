// The filter switch end to end: field names, quoted texts, SUBSTITUTE, user
// functions, and the errors a filter can stop a run with.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "converter/FilterBridge.h"
#include "converter/Run.h"
#include "expression/Component.h"
#include "platform/AsciiCase.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "support/Conversion.h"
#include "support/Process.h"
#include "support/TableBuilder.h"

namespace ostrane::test {
namespace {

// Converts the table into out.txt beside it.
Conversion ConvertToOut(const TempDir& dir, const std::string& table,
                        const std::vector<std::string>& switches) {
    return Convert(table, dir.File("out.txt"), switches);
}

// CITY C(10), STATUS C(1), NOTE C(5): Oslo/B/blank, Bergen/A/x, Oslo/D/y.
std::string Cities(const TempDir& dir) {
    return TableBuilder(0x03)
        .Field("CITY", 'C', 10)
        .Field("STATUS", 'C', 1)
        .Field("NOTE", 'C', 5)
        .Row({"Oslo", "B", ""})
        .Row({"Bergen", "A", "x"})
        .DeletedRow({"Oslo", "C", "z"})
        .Row({"Oslo", "D", "y"})
        .Write(dir.Path(), "cities.dbf");
}

TEST(Filter, SelectsRecordsByWordsOfTheRecord) {
    struct Case {
        std::string filter;
        std::string lines;
    };
    const std::string oslo1 = "Oslo      \tB\t\r\n", bergen = "Bergen    \tA\tx    \r\n",
                      oslo3 = "Oslo      \tD\ty    \r\n";
    const Case cases[] = {
        // A bare word that is no field stands for its own text.
        {"TRIM([CITY]) = Oslo", oslo1 + oslo3},
        {"TRIM(city) = \"Oslo\"", oslo1 + oslo3},
        // The field keeps its trailing blanks.
        {"[CITY] = Oslo", ""},
        // Single quotes stay part of the text.
        {"TRIM([CITY]) = 'Oslo'", ""},
        {"1=1", oslo1 + bergen + oslo3},
        {"(TRIM([CITY]) = Bergen) OR ([STATUS] = D)", bergen + oslo3},
        // PI is a user function (3.14) when no field is named so.
        {"PI > 3", oslo1 + bergen + oslo3},
        // [PI] is not looked up as a function: it is the text PI.
        {"[PI] = \"PI\"", oslo1 + bergen + oslo3},
        {"SUBSTITUTE(TRIM([STATUS]), \"A;B;C\", \"Active;Blocked;Closed\") = Blocked", oslo1},
        // The values list has no second entry: B gives Null.
        {"ISNULL(SUBSTITUTE([STATUS], \"A;B\", \"One\"))", oslo1 + oslo3},
        // Keys keep leading blanks: the second key is " B".
        {"ISNULL(SUBSTITUTE([STATUS], \"A; B\", \"x;y\"))", oslo1 + oslo3},
    };
    TempDir dir;
    const std::string table = Cities(dir);
    for (const Case& c : cases) {
        Conversion out = ConvertToOut(dir, table, {"/FILTER=" + c.filter});
        EXPECT_EQ(out.Process.ExitCode, 0) << c.filter << "\n" << out.Process.Stdout;
        EXPECT_EQ(out.Target, c.lines) << c.filter;
    }
}

TEST(Filter, AFieldNamedPiWinsOverTheFunction) {
    TempDir dir;
    const std::string table = TableBuilder(0x03)
                                  .Field("PI", 'N', 3)
                                  .Row({"  1"})
                                  .Row({"  5"})
                                  .Write(dir.Path(), "pi.dbf");
    Conversion out = ConvertToOut(dir, table, {"/FILTER=pi > 3"});
    EXPECT_EQ(out.Process.ExitCode, 0);
    EXPECT_EQ(out.Target, "5\r\n");
}

TEST(Filter, ErrorsStopTheRunAndLeaveNoTarget) {
    struct Case {
        std::string filter;
        std::string error;
    };
    const Case cases[] = {
        // The first record's NOTE is blank: Null has no truth value.
        {"[NOTE]", "EVariantError: Invalid variant type conversion"},
        {"CITY", "EVariantError: Invalid variant type conversion"},
        {"(a + b", "EQzIParseException: Compile error: syntax fault."},
    };
    TempDir dir;
    const std::string table = Cities(dir);
    for (const Case& c : cases) {
        Conversion out = ConvertToOut(dir, table, {"/H", "/FILTER=" + c.filter});
        EXPECT_EQ(out.Process.ExitCode, 1) << c.filter;
        EXPECT_EQ(out.Process.Stdout.rfind(c.error, 0), 0u) << out.Process.Stdout;
        EXPECT_FALSE(out.TargetExists) << c.filter;
    }
}

// A filter that does not parse is found before the target is created, even
// when no record would ever be evaluated; one that parses is evaluated only
// for delivered records.
TEST(Filter, ParsedBeforeAnyRecordButEvaluatedOnlyForDeliveredOnes) {
    TempDir dir;
    const std::string table = TableBuilder(0x03)
                                  .Field("CITY", 'C', 10)
                                  .DeletedRow({"Oslo"})
                                  .Write(dir.Path(), "deleted.dbf");
    WriteFileBytes(dir.File("out.txt"), "previous");
    Conversion bad = ConvertToOut(dir, table, {"/H", "/FILTER=(a + b"});
    EXPECT_EQ(bad.Process.ExitCode, 1);
    EXPECT_EQ(bad.Process.Stdout, "EQzIParseException: Compile error: syntax fault.\n");
    EXPECT_EQ(bad.Target, "previous");

    Conversion fine = ConvertToOut(dir, table, {"/H", "/FILTER=1 / 0"});
    EXPECT_EQ(fine.Process.ExitCode, 0) << fine.Process.Stdout;
    EXPECT_EQ(fine.Target, "CITY\r\n");
}

constexpr char Warning[] = "ostrane: warning: ";

// NAME C(6), SINCE D, OK L: Ann 2021-05-01 true, then Bo with SINCE and OK
// blank (Null).
std::string Customers(const TempDir& dir) {
    return TableBuilder(0x03)
        .Field("NAME", 'C', 6)
        .Field("SINCE", 'D', 8)
        .Field("OK", 'L', 1)
        .Row({"Ann", "20210501", "T"})
        .Row({"Bo", "", "?"})
        .Write(dir.Path(), "customers.dbf");
}

// A blank (Null) value that stops the filter gets one line naming the guard,
// and the fields the filter names that are blank in the failing record.
TEST(Filter, ABlankValueThatStopsTheFilterGetsAHint) {
    const std::string guard = "; AND and OR evaluate both sides, so they cannot guard\n";
    const std::string met = std::string(Warning) +
                            "the filter met a blank (Null) value where it needs a number, date "
                            "or truth value";
    struct Case {
        std::string filter;
        std::string stderrText;
    };
    const Case cases[] = {
        {"YEAR([SINCE]) >= 2020",
         met +
             "; SINCE is blank in this record. Guard a field that may be blank with "
             "IIF(ISNULL([SINCE]), ..., ...)" +
             guard},
        // AND evaluates both sides.
        {"(ISNULL(ok) = 0) AND (YEAR(since) > 2020)",
         met +
             "; SINCE and OK are blank in this record. Guard a field that may be blank with "
             "IIF(ISNULL([SINCE]), ..., ...)" +
             guard},
        // A Null filter value has no truth value either.
        {"[OK]", met +
                     "; OK is blank in this record. Guard a field that may be blank with "
                     "IIF(ISNULL([OK]), ..., ...)" +
                     guard},
        // Null from a function, no blank field.
        {"YEAR(SUBSTITUTE(TRIM([NAME]), \"Ann\", \"2021-01-01\")) > 1",
         met + ". Guard a value that may be blank with IIF(ISNULL(...), ..., ...)" + guard},
        // A text with no truth value is no blank value, even where a field
        // the filter names is blank.
        {"IIF(ISNULL([SINCE]), [NAME], 1)", ""},
    };
    TempDir dir;
    const std::string table = Customers(dir);
    for (const Case& c : cases) {
        Conversion out = ConvertToOut(dir, table, {"/FILTER=" + c.filter});
        EXPECT_EQ(out.Process.ExitCode, 1) << c.filter;
        EXPECT_EQ(out.Process.Stdout, "EVariantError: Invalid variant type conversion (record 1)\n")
            << c.filter;
        EXPECT_EQ(out.Process.Stderr, c.stderrText) << c.filter;
        EXPECT_FALSE(out.TargetExists) << c.filter;
    }
    // The guard the hint names.
    Conversion guarded =
        ConvertToOut(dir, table, {"/FILTER=IIF(ISNULL([SINCE]), 0, YEAR([SINCE])) >= 2020"});
    EXPECT_EQ(guarded.Process.ExitCode, 0);
    EXPECT_EQ(guarded.Process.Stderr, "");
    EXPECT_EQ(guarded.Target, "Ann   \t2021-05-01\t1\r\n");
}

// A word in square brackets that names no field is told once, before any
// record, also when no record passes; the run goes on.
TEST(Filter, ABracketedWordThatNamesNoFieldIsWarnedAbout) {
    const auto stray = [](const std::string& word, const std::string& meaning) {
        return std::string(Warning) + "the filter word \"" + word +
               "\" names no field of the table, so it stands for " + meaning + "\n";
    };
    struct Case {
        std::string filter;
        std::string stderrText;
        std::string lines;
    };
    const Case cases[] = {
        {"(TRIM([NAMES]) = \"Ann\") OR ([NAMES] = \"x\")", stray("[NAMES]", "the text \"NAMES\""),
         ""},
        {"([Names] = [x]) OR ([SINCE] > 1)",
         stray("[Names]", "the text \"Names\"") + stray("[x]", "the text \"x\""),
         "Ann   \t2021-05-01\t1\r\n"},
        {"ISNULL([])", stray("[]", "a blank (Null) value"),
         "Ann   \t2021-05-01\t1\r\nBo    \t\t\r\n"},
        // Field names in any letter case, texts in brackets, and the words of
        // the filter language are no such words; bare words are texts.
        {"(TRIM([name]) = [\"Ann\"]) AND ([PI] <> [NOW]) AND ([TRIM] <> [SUBSTITUTE]) AND "
         "(NAMES <> \"x\")",
         "", "Ann   \t2021-05-01\t1\r\n"},
    };
    TempDir dir;
    const std::string table = Customers(dir);
    for (const Case& c : cases) {
        Conversion out = ConvertToOut(dir, table, {"/FILTER=" + c.filter});
        EXPECT_EQ(out.Process.ExitCode, 0) << c.filter << "\n" << out.Process.Stdout;
        EXPECT_EQ(out.Process.Stderr, c.stderrText) << c.filter;
        EXPECT_EQ(out.Target, c.lines) << c.filter;
    }
    // Told before the records: also for a table without any.
    const std::string empty =
        TableBuilder(0x03).Field("NAME", 'C', 6).Write(dir.Path(), "empty.dbf");
    Conversion none = ConvertToOut(dir, empty, {"/FILTER=[NAMES] = 1"});
    EXPECT_EQ(none.Process.ExitCode, 0);
    EXPECT_EQ(none.Process.Stderr, stray("[NAMES]", "the text \"NAMES\""));
}

// A value or an error, as one comparable line.
std::string Described(const std::function<Value()>& evaluate) {
    try {
        const Value v = evaluate();
        return std::to_string(int(v.Kind())) + ":" + v.ToText();
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
}

// The general resolution of a filter word, by name through the component's
// event on every evaluation: a field's value, a double-quoted text, or the
// word's own text (Null when empty) that a user function may still replace.
void ResolveByName(const TA& ta, const std::vector<std::string>& upperNames, Value& value,
                   bool& done) {
    std::string word = value.ToText();
    if (!word.empty()) {
        StripEnclosing('[', ']', word);
        if (StripEnclosing('"', '"', word)) return value.SetText(word);
    }
    const std::string upper = UpperCaseAscii(word);
    for (std::size_t i = 0; i < upperNames.size(); ++i) {
        if (upperNames[i] != upper) continue;
        done = true;
        value = FieldValue(ta, std::int32_t(i));
        return;
    }
    word.empty() ? value.SetNull() : value.SetText(word);
}

TEST(Filter, WordsResolvedOnceGiveWhatResolvingByNameGives) {
    TempDir dir;
    const std::string table = TableBuilder(0x03)
                                  .Field("CITY", 'C', 20)
                                  .Field("AMOUNT", 'N', 9, 2)
                                  .Field("ID", 'N', 3)
                                  .Field("FLAG", 'L', 1)
                                  .Field("PI", 'C', 3)
                                  .Row({"  Paris", "  5000.50", "  1", "T", "x"})
                                  .Row({"Saint-Jean-de-Luz  ", "   -12.00", "  0", "F", ""})
                                  .Row({"", "", "", "?", "3"})
                                  .Row({"Paris", "999999.99", "  7", "T", "abc"})
                                  .Write(dir.Path(), "mixed.dbf");
    const std::vector<std::string> upperNames{"CITY", "AMOUNT", "ID", "FLAG", "PI"};
    const std::string filters[] = {
        "TRIM([CITY]) = Paris",
        "(TRIM([CITY]) = Paris) AND ([AMOUNT] > 5000)",
        "TRIMLEFT(city) + TRIMRIGHT([CITY]) + \"|\"",
        "LENGTH(CITY) * 2 - [ID]",
        "UPPER(TRIM(CITY)) = PARIS",
        "[AMOUNT] / [ID]",
        "AMOUNT ^ 2 > AMOUNT",
        "[FLAG] = 1",
        "NOT [FLAG]",
        "[PI] + PI + [pi]",
        "PI",
        "nothing + \"quoted\" + [] + 'single'",
        "IIF([ID] > 0, CITY, AMOUNT)",
        "CITY > AMOUNT",
        "MAX(AMOUNT, ID, 3) + MIN(ID, AMOUNT)",
        "Paris = TRIM(city) OR Paris",
        "[CITY] + [CITY] = CITY + CITY",
        "LENGTH([PI]) + ORD(CITY) + UNKNOWN(CITY)",
        "(a + b",
        "ISNULL([CITY]) AND ISNULL(nothing)",
    };
    for (const bool fillRow : {true, false}) {
        FileStream source(table, FileStream::Mode::OpenRead);
        TA ta;
        ta.FillRow = fillRow;
        ta.Open(source, table);
        for (const std::string& filter : filters) {
            ta.SetFilter(filter);
            TQzIParser general;
            general.Text = filter;
            general.OnEvaluate = [&](TQzIParser*, const std::string&, const ArgumentSlots&,
                                     std::int32_t, bool, Value& value,
                                     bool& done) { ResolveByName(ta, upperNames, value, done); };
            for (std::int32_t i = 0; i < 4; ++i) {
                ASSERT_TRUE(ta.LoadRecord(i));
                const std::string once = Described([&] { return EvaluateFilter(ta, filter); });
                const std::string byName = Described([&] { return general.Evaluate(); });
                EXPECT_EQ(once, byName) << filter << " record " << i << " row " << fillRow;
            }
        }
    }
}

TEST(Filter, StripEnclosing) {
    struct Case {
        std::string text;
        bool stripped;
        std::string result;
    };
    const Case cases[] = {
        {"[abc]", true, "abc"}, {"[abc", false, "[abc"}, {"", false, ""},
        {"\"", true, ""},       {"[]", true, ""},        {"a]", false, "a]"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        const char open = c.text == "\"" ? '"' : '[';
        const char close = c.text == "\"" ? '"' : ']';
        EXPECT_EQ(StripEnclosing(open, close, text), c.stripped) << c.text;
        EXPECT_EQ(text, c.result) << c.text;
    }
}

} // namespace
} // namespace ostrane::test
