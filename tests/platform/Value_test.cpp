/*
 * Tests Value's conversions to text and to truth, its kind-and-payload comparison, and overwriting
 * a value in place. Tests whose output depends on separators, date order or the time format
 * install a ScopedFormatSettings for their whole body, so each expectation holds only under the
 * profile named there. The SetText and AssignFrom tests check their results with SameAs and
 * TextPayload, so those two are trusted by the rest.
 */
#include <gtest/gtest.h>
#include <limits>

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/Value.h"

namespace ostrane {
namespace {

// A profile with a comma decimal separator, a dot date separator, day-month-year order and empty
// AM and PM strings; the "/" of ShortDateFormat comes out as the dot, as "05.01.2024" below shows.
FormatSettings GermanLike() {
    FormatSettings fs;
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = ".";
    fs.CurrencyString = "EUR";
    fs.DateSeparator = '.';
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.LongTimeFormat = "hh:nn:ss";
    fs.TimeAMString = "";
    fs.TimePMString = "";
    fs.Order = DateOrder::DMY;
    return fs;
}

// Doubles keep 15 significant digits (1/3 gives fifteen threes, 1234567890123456 rounds to
// 1.23456789012346E+15) and singles keep 7 (3.14159265f gives 3.141593). Currency units are
// ten-thousandths, so 125000 is 12.5. A DateTime counts days from 1899-12-30 with the fraction as
// the time of day: -1.25 is the day before that date at 06:00. A whole day prints no time, a pure
// fraction prints no date, and a value outside years 1 to 9999 prints as a plain number.
TEST(ValueText, Table) {
    ScopedFormatSettings scoped(CLocaleProfile());
    struct Case {
        Value value;
        const char* text;
    } cases[] = {
        {Value(), ""},
        {Value::MakeNull(), ""},
        {Value::FromSmallInt(-32768), "-32768"},
        {Value::FromInteger(2147483647), "2147483647"},
        {Value::FromInteger(-5), "-5"},
        {Value::FromByte(255), "255"},
        {Value::FromDouble(42.0), "42"},
        {Value::FromDouble(3.1), "3.1"},
        {Value::FromDouble(1.0e20), "1E+20"},
        {Value::FromDouble(0.0001), "0.0001"},
        {Value::FromDouble(0.00001), "1E-5"},
        {Value::FromDouble(1.0 / 3.0), "0.333333333333333"},
        {Value::FromDouble(1234567890123456.0), "1.23456789012346E+15"},
        {Value::FromDouble(-0.0), "0"},
        {Value::FromSingle(0.1f), "0.1"},
        {Value::FromSingle(3.14159265f), "3.141593"},
        {Value::FromSingle(1e7f), "1E+7"},
        {Value::FromCurrencyUnits(125000), "12.5"},
        {Value::FromCurrencyUnits(1000000), "100"},
        {Value::FromCurrencyUnits(9), "0.0009"},
        {Value::FromCurrencyUnits(-15000), "-1.5"},
        {Value::FromCurrencyUnits(std::numeric_limits<std::int64_t>::max()),
         "922337203685477.5807"},
        {Value::FromDateTime(45296), "2024-01-05"},
        {Value::FromDateTime(0.5), "12:00:00"},
        {Value::FromDateTime(0), "1899-12-30"},
        {Value::FromDateTime(45296.75), "2024-01-05 18:00:00"},
        {Value::FromDateTime(45296.0000001), "2024-01-05"},  // 8.64 ms: no time
        {Value::FromDateTime(45296.99999999), "2024-01-06"}, // rounds into the next day
        {Value::FromDateTime(3.34), "1900-01-02 08:09:36"},
        {Value::FromDateTime(-1.25), "1899-12-29 06:00:00"},
        {Value::FromDateTime(-693593), "0001-01-01"},
        {Value::FromDateTime(2958465), "9999-12-31"},
        {Value::FromDateTime(2958466), "2958466"}, // outside years 1..9999
        {Value::FromDateTime(-700000.5), "-700000.5"},
        {Value::FromDateTime(1e300), "1E+300"},
        {Value::FromBoolean(true), "True"},
        {Value::FromBoolean(false), "False"},
        {Value::FromText("abc"), "abc"},
        {Value::FromWideText(u"Caf\u00e9"), "Caf\xC3\xA9"},
    };
    // Each failure is labelled with the case's expected text.
    for (const auto& c : cases) EXPECT_EQ(c.value.ToText(), c.text) << c.text;
    // The payload is length-counted, so an embedded NUL byte and the byte after it survive ToText.
    EXPECT_EQ(Value::FromText(std::string_view("a\0b", 3)).ToText(), std::string("a\0b", 3));
}

TEST(ValueText, AppendKeepsPrefix) {
    std::string out = "x=";
    // AppendText adds to the end of the string and leaves the "x=" already there untouched.
    Value::FromDouble(2.5).AppendText(out);
    EXPECT_EQ(out, "x=2.5");
}

TEST(ValueText, GermanLikeProfile) {
    ScopedFormatSettings scoped(GermanLike());
    EXPECT_EQ(Value::FromDouble(3.1).ToText(), "3,1");
    EXPECT_EQ(Value::FromCurrencyUnits(125000).ToText(), "12,5");
    EXPECT_EQ(Value::FromDateTime(45296.75).ToText(), "05.01.2024 18:00:00");
    // 2958466.5 lies past 9999-12-31, so it prints as a number, yet still with the profile's
    // comma.
    EXPECT_EQ(Value::FromDateTime(2958466.5).ToText(), "2958466,5");
}

// The fields left unset keep FormatSettings' defaults; "ampm" makes hour 0 print as 12 AM, noon as
// 12 PM, and 1/86400 of a day as one second past midnight.
TEST(ValueText, TwelveHourProfile) {
    FormatSettings fs;
    fs.DateSeparator = '/';
    fs.ShortDateFormat = "m/d/yyyy";
    fs.LongTimeFormat = "h:nn:ss ampm";
    ScopedFormatSettings scoped(fs);
    EXPECT_EQ(Value::FromDateTime(45296.75).ToText(), "1/5/2024 6:00:00 PM");
    EXPECT_EQ(Value::FromDateTime(0).ToText(), "12/30/1899");
    EXPECT_EQ(Value::FromDateTime(1.0 / 86400).ToText(), "12:00:01 AM");
    EXPECT_EQ(Value::FromDateTime(0.5).ToText(), "12:00:00 PM");
    EXPECT_EQ(Value::FromDateTime(365.25).ToText(), "12/30/1900 6:00:00 AM");
}

// A text overwritten in place: same length, shorter, longer, empty, and from
// the value's own bytes.
TEST(ValueText, SetTextOverwritesInPlace) {
    Value v = Value::FromText("abcdef");
    // SetNull first, so that SetText must also work on a value that no longer holds text.
    v.SetNull();
    v.SetText("uvwxyz");
    EXPECT_TRUE(v.SameAs(Value::FromText("uvwxyz")));
    v.SetText("ab");
    EXPECT_TRUE(v.SameAs(Value::FromText("ab")));
    v.SetText(std::string_view("a\0c", 3));
    EXPECT_EQ(v.TextPayload(), std::string("a\0c", 3));
    v.SetText("");
    EXPECT_TRUE(v.SameAs(Value::FromText("")));
    // Setting an empty text over an empty text is a case of its own.
    v.SetText("");
    EXPECT_TRUE(v.SameAs(Value::FromText("")));
    v.SetText("0123456789012345678901234567890123456789");
    const std::string& own = v.TextPayload();
    // The source points into the value's own payload, so SetText has to read it before it releases
    // or overwrites that buffer.
    v.SetText(own.data(), own.size()); // the same bytes
    EXPECT_EQ(v.TextPayload(), "0123456789012345678901234567890123456789");
    // This source starts inside the value's own bytes: of the 40 characters, the last 30 remain.
    v.SetText(std::string_view(own).substr(10)); // a part of itself
    EXPECT_EQ(v.TextPayload(), "012345678901234567890123456789");
    // The value here holds a double, so SetText starts from a non-text kind.
    v.SetDouble(1.5);
    v.SetText("abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_TRUE(v.SameAs(Value::FromText("abcdefghijklmnopqrstuvwxyz0123")));
}

// Texts of every length up to 40 overwritten by texts of the same length,
// and by a part of themselves.
TEST(ValueText, SetTextOfEveryShortLength) {
    // Every length from 0 through 40, each text overwritten by another of the same length.
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string first(length, 'a'), second(length, 'b');
        for (std::size_t i = 0; i < length; ++i) {
            first[i] = char('a' + i % 26);
            // The two texts differ at every position (for i = 1, 'b' against 'H'), so any old byte
            // left behind by SetText would show.
            second[i] = char('A' + (i * 7) % 26);
        }
        Value v = Value::FromText(first);
        v.SetText(second);
        EXPECT_EQ(v.TextPayload(), second) << length;
        v.SetText(v.TextPayload()); // itself
        EXPECT_EQ(v.TextPayload(), second) << length;
        // Length 0 is skipped because substr(1) of an empty std::string_view throws out_of_range.
        if (length > 0) {
            v.SetText(std::string_view(v.TextPayload()).substr(1)); // shorter, from itself
            EXPECT_EQ(v.TextPayload(), second.substr(1)) << length;
        }
    }
}

// A value overwritten by every kind in turn is each time the same as a copy.
TEST(ValueText, AssignFromEveryKind) {
    // A NaN single never compares equal to itself with ==, so this case requires SameAs to hold
    // for a NaN and its copy all the same.
    const float nanSingle = std::numeric_limits<float>::quiet_NaN();
    const Value values[] = {
        Value(),
        Value::MakeNull(),
        Value::FromSmallInt(-7),
        Value::FromInteger(INT32_MIN),
        Value::FromByte(255),
        Value::FromSingle(1.5f),
        Value::FromSingle(nanSingle),
        Value::FromDouble(-0.0),
        Value::FromCurrencyUnits(INT64_MIN),
        Value::FromDateTime(45296.5),
        Value::FromBoolean(true),
        Value::FromBoolean(false),
        Value::FromWideText(u"wide"),
        Value::FromText("text"),
        Value::FromText(""),
        Value::FromText("a longer text than the small string buffer"),
    };
    // One target is reused for every ordered pair, so each kind is overwritten by every kind,
    // including long text by a number and a number by long text.
    Value target;
    for (const Value& first : values) {
        for (const Value& second : values) {
            target.AssignFrom(first);
            EXPECT_TRUE(target.SameAs(first));
            target.AssignFrom(second);
            EXPECT_TRUE(target.SameAs(second));
        }
    }
}

// Numbers and dates are true when they are not zero, and -0.0 counts as zero. Texts are matched
// without regard to case against True and False, or against upper-case #TRUE# and #FALSE#;
// otherwise they are read as numbers, which may have surrounding spaces (" 12 "), with "0.0" and
// "-0" false. An empty Value() is false, not an error.
TEST(ValueTruth, Table) {
    ScopedFormatSettings scoped(CLocaleProfile());
    struct Case {
        Value value;
        bool truth;
    } cases[] = {
        {Value::FromBoolean(true), true},
        {Value::FromBoolean(false), false},
        {Value(), false},
        {Value::FromInteger(0), false},
        {Value::FromInteger(-1), true},
        {Value::FromSmallInt(3), true},
        {Value::FromByte(0), false},
        {Value::FromDouble(0.0), false},
        {Value::FromDouble(0.5), true},
        {Value::FromSingle(-0.0f), false},
        {Value::FromCurrencyUnits(1), true},
        {Value::FromCurrencyUnits(0), false},
        {Value::FromDateTime(0), false},
        {Value::FromDateTime(45296), true},
        {Value::FromText("True"), true},
        {Value::FromText("tRUE"), true},
        {Value::FromText("false"), false},
        {Value::FromText("#TRUE#"), true},
        {Value::FromText("#FALSE#"), false},
        {Value::FromText("1"), true},
        {Value::FromText("0"), false},
        {Value::FromText(" 12 "), true},
        {Value::FromText("0.0"), false},
        {Value::FromText("-0"), false},
        {Value::FromWideText(u"TRUE"), true},
        {Value::FromWideText(u"0"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.ToBoolean(), c.truth) << c.value.ToText();
}

// Null, an empty text, other words, a space before "true" (though " 12 " is accepted), lower-case
// #true#, "1e" with no exponent digits, and a wide "On" all fail with the same class name and
// message.
TEST(ValueTruth, Failures) {
    ScopedFormatSettings scoped(CLocaleProfile());
    const Value failing[] = {Value::MakeNull(),         Value::FromText(""),
                             Value::FromText("yes"),    Value::FromText(" true"),
                             Value::FromText("#true#"), Value::FromText("abc"),
                             Value::FromText("1e"),     Value::FromWideText(u"On")};
    for (const auto& v : failing) {
        try {
            (void)v.ToBoolean();
            ADD_FAILURE() << "no error for " << v.ToText();
        } catch (const EVariantError& e) {
            EXPECT_STREQ(e.what(), "Invalid variant type conversion");
            EXPECT_STREQ(e.ClassName(), "EVariantError");
        }
    }
}

// A Null that cannot convert raises its own type under the same class name
// and message; a text that cannot convert does not.
TEST(ValueTruth, NullConversionsAreToldApart) {
    ScopedFormatSettings scoped(CLocaleProfile());
    // ENullConversion is caught before EVariantError so that a Null failure is told apart even
    // though it reports EVariantError as its class name; "none" means nothing was thrown.
    const auto kindOfFailure = [](const auto& convert) -> std::string {
        try {
            convert();
        } catch (const ENullConversion& e) {
            return std::string("null ") + e.ClassName() + ": " + e.what();
        } catch (const EVariantError& e) {
            return std::string("other ") + e.ClassName() + ": " + e.what();
        }
        return "none";
    };
    const std::string null = "null EVariantError: Invalid variant type conversion";
    const std::string other = "other EVariantError: Invalid variant type conversion";
    // A Null is used here because an empty Value() converts without error.
    const Value blank = Value::MakeNull();
    const Value text = Value::FromText("abc");
    EXPECT_EQ(kindOfFailure([&] { (void)blank.ToBoolean(); }), null);
    EXPECT_EQ(kindOfFailure([&] { (void)blank.ToInteger(); }), null);
    EXPECT_EQ(kindOfFailure([&] { (void)blank.ToReal(); }), null);
    EXPECT_EQ(kindOfFailure([&] { (void)text.ToBoolean(); }), other);
    EXPECT_EQ(kindOfFailure([&] { (void)text.ToInteger(); }), other);
    EXPECT_EQ(kindOfFailure([&] { (void)text.ToReal(); }), other);
}

// SameAs needs the same kind as well as the same payload: Integer 5 is not SmallInt 5, Double 1 is
// not DateTime 1, Null is not an empty Value(), and narrow text is not wide text.
TEST(ValueSameAs, KindAndPayload) {
    EXPECT_TRUE(Value::FromInteger(5).SameAs(Value::FromInteger(5)));
    EXPECT_FALSE(Value::FromInteger(5).SameAs(Value::FromSmallInt(5)));
    EXPECT_FALSE(Value::FromDouble(1).SameAs(Value::FromDateTime(1)));
    EXPECT_TRUE(Value::FromText("a").SameAs(Value::FromText("a")));
    EXPECT_FALSE(Value::FromText("a").SameAs(Value::FromText("b")));
    EXPECT_TRUE(Value::MakeNull().SameAs(Value::MakeNull()));
    EXPECT_FALSE(Value::MakeNull().SameAs(Value()));
    EXPECT_TRUE(Value::FromWideText(u"x").SameAs(Value::FromWideText(u"x")));
    EXPECT_FALSE(Value::FromText("x").SameAs(Value::FromWideText(u"x")));
    EXPECT_TRUE(Value::FromBoolean(true).SameAs(Value::FromBoolean(true)));
    EXPECT_TRUE(Value::FromCurrencyUnits(7).SameAs(Value::FromCurrencyUnits(7)));
}

} // namespace
} // namespace ostrane
