// The pieces of the PostgreSQL script: values in COPY's text format, quoted
// names, plain decimals, and the type a number column needs for its values.
#include "output/SqlScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "support/PostgresServer.h"

namespace ostrane {
namespace {

// AppendCopyText appends to the given string and returns how many NUL bytes it replaced with the
// UTF-8 bytes of U+FFFD. Backslash, tab, LF and CR are escaped; other control bytes and multi-byte
// UTF-8 pass unchanged.
TEST(SqlScript, TextsEscapeWhatCopyReadsSpecially) {
    struct Case {
        std::string Text;
        std::string Copy;
        std::size_t Nuls = 0;
    };
    const Case cases[] = {
        {"", ""},
        {"plain, \"quoted\" 'text'", "plain, \"quoted\" 'text'"},
        {"C:\\dbf\\N", "C:\\\\dbf\\\\N"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"\\.", "\\\\."},
        {"\b\f\v\x1A\x7F", "\b\f\v\x1A\x7F"}, // COPY takes them as they are
        {"\xC3\xA6\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA6\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {std::string("\0ab\0", 4),
         "\xEF\xBF\xBD"
         "ab\xEF\xBF\xBD",
         2},
    };
    for (const Case& c : cases) {
        // Starting with "x" shows that the text is appended, not assigned.
        std::string out = "x";
        EXPECT_EQ(AppendCopyText(out, c.Text), c.Nuls) << c.Copy;
        EXPECT_EQ(out, "x" + c.Copy);
        // What PostgreSQL reads back: the text, NUL aside.
        if (c.Nuls == 0) {
            const std::vector<test::SqlRow> rows = test::ParseCopyText(c.Copy + "\n");
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0], test::SqlRow{c.Text});
        }
    }
}

TEST(SqlScript, BytesIdentifiersAndDecimals) {
    std::string bytes;
    // Worked: bytes 00, 7F, 80 and FF become lowercase hex "007f80ff" after "\x", whose backslash
    // is itself doubled for COPY's text format.
    AppendCopyBytes(bytes, std::string("\0\x7F\x80\xFF", 4));
    EXPECT_EQ(bytes, "\\\\x007f80ff");

    // Names are wrapped in double quotes with inner double quotes doubled; an empty name still
    // gets its pair of quotes.
    const std::pair<std::string, std::string> names[] = {
        {"NAME", "\"NAME\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"", "\"\""}};
    for (const auto& [name, quoted] : names) {
        std::string out;
        AppendSqlIdentifier(out, name);
        EXPECT_EQ(out, quoted);
    }

    // Written with no exponent and the fewest digits that read back to the same double:
    // 123456789012345678 is not a double, its nearest one is 123456789012345680, and -0 is written
    // as "0".
    const std::pair<double, std::string> numbers[] = {
        {0, "0"},
        {-0.0, "0"},
        {1250.5, "1250.5"},
        {-75.25, "-75.25"},
        {0.1, "0.1"},
        {1e20, "100000000000000000000"},
        {1.5e-7, "0.00000015"},
        {123456789012345678.0, "123456789012345680"},
        {1.0 / 3, "0.3333333333333333"},
    };
    for (const auto& [value, text] : numbers) {
        std::string out;
        AppendPlainDecimal(out, value);
        EXPECT_EQ(out, text) << value;
    }
    // The extremes, which read back as themselves.
    for (const double value :
         {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()}) {
        std::string out;
        AppendPlainDecimal(out, value);
        // Both values are positive, so any 'e' or '-' would come from an exponent.
        EXPECT_EQ(out.find_first_of("e-"), std::string::npos) << out;
        EXPECT_EQ(std::strtod(out.c_str(), nullptr), value) << out;
    }
}

// The declared type, the values written into the column, the type it needs.
TEST(SqlScript, NumberColumnsWidenForTheirValues) {
    // Note records each value with the text AppendPlainDecimal gives it; Needed keeps the declared
    // type when every value fits and otherwise widens it.
    struct Case {
        ColumnType Type;
        NumericShape Shape;
        std::vector<double> Values;
        std::string Needed;
    };
    // Worked: numeric(5,2) keeps 3 integer digits; 12345 needs 5, giving 5+2=7; 0.125 needs scale
    // 3, giving 3+3=6; both together give 5+3=8. No values leave the declared type, and past 64
    // bits an integer becomes numeric of its digit count.
    const Case cases[] = {
        {ColumnType::Integer, {9, 0}, {}, "integer"},
        {ColumnType::Integer, {9, 0}, {-999999999, 999999999}, "integer"},
        {ColumnType::Integer, {4, 0}, {2147483647, -2147483648.0}, "integer"},
        {ColumnType::Integer, {4, 0}, {2147483648.0}, "bigint"},
        {ColumnType::Integer, {4, 0}, {-2147483649.0}, "bigint"},
        {ColumnType::BigInt, {18, 0}, {-9223372036854775808.0}, "bigint"},
        {ColumnType::BigInt, {18, 0}, {9223372036854775808.0}, "numeric(19,0)"},
        {ColumnType::Integer, {4, 0}, {1e30}, "numeric(31,0)"},
        {ColumnType::Numeric, {9, 2}, {1250.5, -0.01, 9999999.99}, "numeric(9,2)"},
        {ColumnType::Numeric, {5, 2}, {12345}, "numeric(7,2)"},
        {ColumnType::Numeric, {5, 2}, {0.125}, "numeric(6,3)"},
        {ColumnType::Numeric, {5, 2}, {-12345, 0.125}, "numeric(8,3)"},
        {ColumnType::Numeric, {21, 0}, {1e20}, "numeric(21,0)"},
        {ColumnType::Numeric, {21, 0}, {1e300}, "numeric(301,0)"},
        {ColumnType::Numeric, {20, 0}, {1e-300}, "numeric(320,300)"},
    };
    for (const Case& c : cases) {
        NumberRange range;
        for (const double value : c.Values) {
            std::string text;
            AppendPlainDecimal(text, value);
            range.Note(value, text);
        }
        EXPECT_EQ(range.Needed(c.Type, c.Shape), c.Needed) << c.Needed;
    }
}

// The texts of a field's bytes give the type their values give: whole
// numbers at the bounds of 32 and 64 bits, the digits past which they are
// read as doubles, fractions, and texts of other forms.
TEST(SqlScript, NumberTextsNeedWhatTheirValuesNeed) {
    // Leading zeros and a trailing point add no digits, and texts that are not plain decimals,
    // such as "1e5" or "-", leave the declared type.
    struct Case {
        ColumnType Type;
        NumericShape Shape;
        std::vector<std::string> Texts;
        std::string Needed;
    };
    const Case cases[] = {
        {ColumnType::Integer, {4, 0}, {"999999999", "-999999999", "0", "-0"}, "integer"},
        {ColumnType::Integer, {4, 0}, {"2147483647", "-2147483648"}, "integer"},
        {ColumnType::Integer, {4, 0}, {"2147483648"}, "bigint"},
        {ColumnType::Integer, {4, 0}, {"-2147483649"}, "bigint"},
        {ColumnType::Integer, {4, 0}, {"-0000000000000000000002147483649"}, "bigint"},
        {ColumnType::BigInt, {18, 0}, {"999999999999999999", "-999999999999999999"}, "bigint"},
        {ColumnType::BigInt, {18, 0}, {"-9223372036854775808"}, "bigint"},
        {ColumnType::BigInt, {18, 0}, {"9223372036854775808"}, "numeric(19,0)"},
        {ColumnType::Integer, {4, 0}, {"12345678901234567890123"}, "numeric(23,0)"},
        {ColumnType::Integer, {4, 0}, {"5", "-0.5"}, "numeric(5,1)"},
        {ColumnType::Integer, {4, 0}, {"3000000000000", ".25"}, "numeric(15,2)"},
        {ColumnType::Numeric, {5, 2}, {"-12345", "0.125"}, "numeric(8,3)"},
        {ColumnType::Integer, {4, 0}, {"3000000000."}, "bigint"},
        {ColumnType::Integer, {9, 0}, {"1e5", "-"}, "integer"},
    };
    // NoteText, given only the text, must give the same type as Note given the value strtod reads
    // from that text.
    for (const Case& c : cases) {
        NumberRange fromTexts;
        NumberRange fromValues;
        for (const std::string& text : c.Texts) {
            fromTexts.NoteText(text);
            fromValues.Note(std::strtod(text.c_str(), nullptr), text);
        }
        EXPECT_EQ(fromTexts.Needed(c.Type, c.Shape), c.Needed) << c.Texts[0];
        EXPECT_EQ(fromValues.Needed(c.Type, c.Shape), c.Needed) << c.Texts[0];
    }
}

} // namespace
} // namespace ostrane
