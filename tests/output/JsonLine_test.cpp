// JSON Lines built from typed field values.
#include "output/JsonLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "output/OutputSettings.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/NumberFormat.h"
#include "platform/Value.h"

namespace ostrane {
namespace {

// Field values given up front; a Null pointer stands for a field without a cell.
class FixedValues : public FieldValueSource {
public:
    explicit FixedValues(std::vector<Value> values) : values_(std::move(values)) {}
    // Indices past the end answer nullptr, so FixedValues({}) leaves every field without a cell.
    const Value* FieldValueOrNil(std::size_t i) const override {
        return i < values_.size() ? &values_[i] : nullptr;
    }

private:
    std::vector<Value> values_;
};

// Returns the quoted text alone; the flag, when asked for, reports whether the input was
// well-formed UTF-8.
std::string JsonString(std::string_view text, bool* wellFormed = nullptr) {
    std::string out;
    const bool clean = AppendJsonString(out, text);
    if (wellFormed != nullptr) *wellFormed = clean;
    return out;
}

TEST(JsonLine, StringsEscapeQuotesBackslashesAndControlCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\dbf)", R"("C:\\dbf")"},
        {"a\r\nb\tc", R"("a\r\nb\tc")"},
        {"\b\f", R"("\b\f")"},
        {std::string("\0\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001f\x7F\""},
        {"/ and '", R"("/ and '")"},
        // Well-formed UTF-8 of every length stays as it is.
        {"\xC3\xA6\xC3\xB8\xC3\xA5 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\"\xC3\xA6\xC3\xB8\xC3\xA5 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
    };
    for (const auto& [text, json] : cases) {
        bool wellFormed = false;
        EXPECT_EQ(JsonString(text, &wellFormed), json) << json;
        EXPECT_TRUE(wellFormed) << json;
    }
}

// Every ASCII byte at every place of a long text, which the strings read
// eight bytes at a time: escaped as the byte alone is.
TEST(JsonLine, EveryByteIsEscapedWhereverItStands) {
    // Twenty bytes cover two whole eight-byte blocks and a four-byte tail, so the byte lands at
    // the start, middle and end of a block and in the tail.
    const std::string plain = "0123456789abcdefghij";
    for (int c = 0; c < 0x80; ++c) {
        const std::string alone = JsonString(std::string(1, char(c)));
        // The expected escape comes from the one-byte text with its quotes dropped, so the test
        // needs no escape table.
        const std::string escaped = alone.substr(1, alone.size() - 2);
        for (std::size_t at = 0; at < plain.size(); ++at) {
            std::string text = plain;
            text[at] = char(c);
            EXPECT_EQ(JsonString(text),
                      '"' + plain.substr(0, at) + escaped + plain.substr(at + 1) + '"')
                << c << " at " << at;
        }
    }
}

// A text that is not well-formed UTF-8 is read byte by byte as
// Windows-1252, its five undefined bytes as the C1 controls: never U+FFFD,
// and encoding the string back as Windows-1252 gives the bytes.
TEST(JsonLine, TextsThatAreNotUtf8AreReadAsWindows1252) {
    // The text is judged as a whole: once one byte is bad, even a good two-byte sequence after it
    // is mapped byte by byte, as the fifth case shows. Each case must also report the text as not
    // well-formed.
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xE9", "caf\xC3\xA9"},                    // Windows-1252
        {"\xC3", "\xC3\x83"},                          // cut short
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},              // overlong
        {"\x80\x81\"", "\xE2\x82\xAC\xC2\x81\\\""},    // euro, U+0081, quote escaped
        {"\xFF\xC3\xA9", "\xC3\xBF\xC3\x83\xC2\xA9"},  // a good sequence too
        {std::string("\x9D\0", 2), "\xC2\x9D\\u0000"}, // U+009D, NUL escaped
    };
    for (const auto& [text, inside] : cases) {
        bool wellFormed = true;
        EXPECT_EQ(JsonString(text, &wellFormed), "\"" + inside + "\"") << inside;
        EXPECT_FALSE(wellFormed) << inside;
    }
}

// Every number text the formatter writes is a JSON number: no ".5", no
// "1.", no bare exponent, no locale separator.
TEST(JsonLine, EveryNumberTextIsAJsonNumber) {
    // The pattern also pins the formatter's own choices: a capital E with an explicit sign.
    const std::regex number(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?(E[+-][0-9]+)?)");
    std::vector<double> values = {0,
                                  -0.0,
                                  0.5,
                                  -0.5,
                                  1,
                                  -1,
                                  0.1,
                                  1e-5,
                                  1e-4,
                                  1e15,
                                  1e14,
                                  1e20,
                                  -2.5e-7,
                                  1e308,
                                  5e-324,
                                  1.0 / 3,
                                  98765.43,
                                  123456789012345.0,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min()};
    std::mt19937_64 random(13);
    std::uniform_int_distribution<int> exponent(-320, 308);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    // Exponents down to -320 give subnormals; products past the double range become infinite and
    // are skipped below.
    for (int i = 0; i < 20000; ++i)
        values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    for (double v : values) {
        if (!std::isfinite(v)) continue; // written as null
        std::string text;
        AppendGeneralFloat(text, v, 15, '.');
        EXPECT_TRUE(std::regex_match(text, number)) << text;
        text.clear();
        // Singles are written with 7 significant digits and doubles with 15. Converting to float
        // can overflow, so only finite floats are checked.
        AppendGeneralFloat(text, float(v), 7, '.');
        if (std::isfinite(float(v))) {
            EXPECT_TRUE(std::regex_match(text, number)) << text;
        }
    }
    // Currency is held as signed 64-bit units at four decimal places; the most negative value has
    // no positive counterpart in int64.
    const std::int64_t currencies[] = {
        0, 1, -1, 9, 10000, -12345, 922337203685477580, std::numeric_limits<std::int64_t>::min()};
    for (std::int64_t units : currencies) {
        std::string text;
        AppendCurrency(text, units, '.');
        EXPECT_TRUE(std::regex_match(text, number)) << text;
    }
}

TEST(JsonLine, ValuesAreWrittenByKindAndFieldType) {
    // A comma separator is installed so the "1250" and "0.25" cases show that the locale does not
    // reach the JSON.
    const ScopedFormatSettings comma([] {
        FormatSettings settings;
        settings.DecimalSeparator = ','; // never used by JSON
        return settings;
    }());
    OutputSettings settings;
    settings.Form = OutputForm::Json;
    // TrimTexts drops trailing blanks from 'C' and 'V' cells, and a text left empty writes null.
    // Memo text is not trimmed, but an empty memo is null. A memo holding a NUL byte and every
    // binary type are written as base64. NaN, infinities and out-of-range date-times write null.
    // 0.6 s past 18:00 rounds to 18:00:01, and day 0 is 1899-12-30.
    settings.TrimTexts = true;
    const double day = EncodeDate(2024, 2, 29);
    struct Case {
        FieldDescriptor Field;
        Value Cell;
        std::string Json;
    };
    const Case cases[] = {
        {{"NAME", 'C', 10}, Value::FromText("Smith     "), R"("Smith")"},
        {{"NAME", 'C', 10}, Value::FromText("  "), "null"},
        {{"NAME", 'V', 10}, Value::FromText("x y  "), R"("x y")"},
        {{"NAME", 'C', 10}, Value::MakeNull(), "null"},
        {{"NAME", 'C', 10}, Value(), "null"},
        {{"NOTE", 'M', 10}, Value::FromText("two  \r\nlines  "), R"("two  \r\nlines  ")"},
        {{"NOTE", 'M', 10}, Value::FromText(""), "null"},
        {{"NOTE", 'M', 10}, Value::FromText(std::string("GIF\0", 4)), R"("R0lGAA==")"},
        {{"NOTE", 'M', 10}, Value::FromInteger(7), "7"}, // a block number
        {{"PIC", 'G', 10}, Value::FromText("abc"), R"("YWJj")"},
        {{"RAW", 'Q', 10}, Value::FromText("\xFF"), R"("/w==")"},
        {{"BLOB", 'W', 10}, Value::FromText(""), "null"},
        {{"BLOB", 'B', 10}, Value::FromText("ab"), R"("YWI=")"},
        {{"DBL", 'B', 8}, Value::FromDouble(-2.5), "-2.5"},
        {{"AMOUNT", 'N', 10}, Value::FromDouble(1250), "1250"},
        {{"AMOUNT", 'N', 10}, Value::FromDouble(0.25), "0.25"},
        {{"AMOUNT", 'F', 20}, Value::FromDouble(1e20), "1E+20"},
        {{"AMOUNT", 'O', 8}, Value::FromDouble(std::nan("")), "null"},
        {{"AMOUNT", 'O', 8}, Value::FromDouble(-HUGE_VAL), "null"},
        {{"SINGLE", 'N', 8}, Value::FromSingle(0.1f), "0.1"},
        {{"ID", 'I', 4}, Value::FromInteger(-2147483647 - 1), "-2147483648"},
        {{"PRICE", 'Y', 8}, Value::FromCurrencyUnits(-123456), "-12.3456"},
        {{"OK", 'L', 1}, Value::FromBoolean(true), "true"},
        {{"OK", 'L', 1}, Value::FromBoolean(false), "false"},
        {{"SINCE", 'D', 8}, Value::FromDateTime(day), R"("2024-02-29")"},
        {{"SINCE", 'D', 8}, Value::FromDateTime(0), R"("1899-12-30")"},
        {{"AT", 'T', 8}, Value::FromDateTime(day), R"("2024-02-29T00:00:00")"},
        {{"AT", 'T', 8}, Value::FromDateTime(day + 0.75 + 0.6 / 86400), R"("2024-02-29T18:00:01")"},
        {{"AT", '@', 8}, Value::FromDateTime(0.5), R"("1899-12-30T12:00:00")"},
        {{"AT", '@', 8}, Value::FromDateTime(-1e9), "null"},
        {{"CLOCK", 'T', 6}, Value::FromDateTime(0.5 + 61.0 / 86400), R"("12:01:01")"},
        {{"WIDE", 'C', 4}, Value::FromWideText(u"\u00e6\u00f8"), "\"\xC3\xA6\xC3\xB8\""},
    };
    for (const Case& c : cases) {
        // One builder per case, each with a single field, so the expected line is one key and its
        // value.
        const JsonLineBuilder builder({c.Field}, settings);
        std::string line;
        builder.BuildRecordLine(line, FixedValues({c.Cell}));
        EXPECT_EQ(line, "{" + JsonString(c.Field.Name) + ":" + c.Json + "}") << c.Json;
    }
}

// List names match fields regardless of case, but keys follow field order and keep the field's
// case. The trailing ';' selects nothing more.
TEST(JsonLine, KeysAreTheSelectedFieldNamesInOrder) {
    OutputSettings settings;
    settings.Form = OutputForm::Json;
    settings.FieldList = "ok;id;";
    const std::vector<FieldDescriptor> fields{
        {"ID", 'N', 3}, {"NAME", 'C', 5}, {"OK", 'L', 1}, {"A\"B\xE9", 'C', 1}};
    const FixedValues record({Value::FromDouble(7), Value::FromText("x"), Value::FromBoolean(true),
                              Value::FromText("y")});
    std::string line;
    JsonLineBuilder(fields, settings).BuildRecordLine(line, record);
    EXPECT_EQ(line, R"({"ID":7,"OK":true})");

    settings.FieldList.clear();
    const JsonLineBuilder all(fields, settings);
    // The reused line is overwritten, not appended to, or the expectation would fail.
    all.BuildRecordLine(line, record);
    EXPECT_EQ(line, "{\"ID\":7,\"NAME\":\"x\",\"OK\":true,\"A\\\"B\xC3\xA9\":\"y\"}");
    // Only the name with the non-UTF-8 byte is repaired; the cells "x" and "y" are well-formed and
    // add nothing.
    EXPECT_EQ(all.TextsRepaired(), 1); // the name
    // A field without a cell, and no fields at all.
    all.BuildRecordLine(line, FixedValues({}));
    EXPECT_EQ(line, R"({"ID":null,"NAME":null,"OK":null,"A\"B)"
                    "\xC3\xA9"
                    R"(":null})");
    // With no fields the line is an empty object.
    JsonLineBuilder(std::vector<FieldDescriptor>{}, settings).BuildRecordLine(line, record);
    EXPECT_EQ(line, "{}");
}

} // namespace
} // namespace ostrane
