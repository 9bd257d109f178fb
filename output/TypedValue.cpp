/*
 * Turns a field's value into a Datum, a kind-tagged form that an output can bind or write, and
 * formats dates, times and plain decimals. DatumRuleOf fixes a column's value rule and date form
 * once per field. ReadDatum then maps each value by its kind, and turns a missing, empty,
 * non-finite or undecodable value into the null datum. The ISO appenders write fixed two-digit
 * groups, and PlainDecimalValue reads back the plain decimal texts of numbers.
 */
#include "output/TypedValue.h"

#include <charconv>
#include <cmath>

#include "output/Columns.h"
#include "platform/CodePage.h"
#include "platform/NumberFormat.h"
#include "platform/Value.h"
#include "util/QzIUtils.h"

namespace ostrane {
namespace {

// The significant digits kept with a real datum: 15 for a double, 7 for a single.
constexpr int DoubleDigits = 15;
constexpr int SingleDigits = 7;
// A T field this long holds HHMMSS: a time of day alone.
constexpr std::uint16_t TimeOfDayLength = 6;

Datum NullDatum() {
    return {};
}

Datum IntegerDatum(std::int64_t value, DatumKind kind = DatumKind::Integer) {
    Datum datum;
    datum.Kind = kind;
    datum.Integer = value;
    return datum;
}

Datum RealDatum(double value, int digits) {
    // An infinity or NaN has no value to write, so it becomes null.
    if (!std::isfinite(value)) return NullDatum();
    Datum datum;
    datum.Kind = DatumKind::Real;
    datum.Real = value;
    datum.RealDigits = digits;
    return datum;
}

// Indexed by DateForm's value in DateDatum.
constexpr DatumKind DateKinds[] = {DatumKind::Date, DatumKind::Time, DatumKind::DateTime};

// Outside years 1..9999 a date-time is no date.
Datum DateDatum(DateForm form, double value) {
    Datum datum;
    if (!DecodeDateTimeToSeconds(value, datum.Parts)) return NullDatum();
    datum.Kind = DateKinds[static_cast<int>(form)];
    return datum;
}

Datum BytesDatum(DatumKind kind, std::string_view bytes) {
    // Empty bytes count as no value: a trimmed text of blanks only, such as "   ", ends up null.
    if (bytes.empty()) return NullDatum();
    Datum datum;
    datum.Kind = kind;
    datum.Bytes = bytes;
    return datum;
}

Datum TextDatum(const DatumRule& rule, std::string_view text) {
    if (rule.Rule == ValueRule::TrimmedText) text = WithoutTrailingBlanks(text);
    return BytesDatum(DatumKind::Text, text);
}

void AppendTwoDigits(std::string& out, int value) {
    char digits[2];
    WriteTwoDigits(digits, unsigned(value));
    out.append(digits, 2);
}

} // namespace

DateForm DateFormOf(const FieldDescriptor& field) {
    if (field.FieldType == 'D') return DateForm::Date;
    // Only a T field of length 6 is a time alone; any other T length, and any other type, is a
    // date-time.
    if (field.FieldType == 'T' && field.Length == TimeOfDayLength) return DateForm::Time;
    return DateForm::DateTime;
}

DatumRule DatumRuleOf(const FieldDescriptor& field, const OutputSettings& settings) {
    return {RuleForField(field.FieldType, field.Length, settings), DateFormOf(field)};
}

Datum ReadDatum(const DatumRule& rule, const Value* value, std::string& scratch) {
    if (value == nullptr) return NullDatum();
    switch (value->Kind()) {
    case ValueKind::Empty:
    case ValueKind::Null: return NullDatum();
    case ValueKind::SmallInt:
    case ValueKind::Integer:
    case ValueKind::Byte: return IntegerDatum(value->IntegerPayload());
    case ValueKind::Single: return RealDatum(value->SinglePayload(), SingleDigits);
    case ValueKind::Double: return RealDatum(value->DoublePayload(), DoubleDigits);
    // Currency stays in whole units of the value, not a double.
    case ValueKind::Currency: return IntegerDatum(value->CurrencyUnits(), DatumKind::Currency);
    case ValueKind::DateTime: return DateDatum(rule.Dates, value->DoublePayload());
    case ValueKind::Boolean: {
        Datum datum;
        datum.Kind = DatumKind::Boolean;
        datum.Boolean = value->BooleanPayload();
        return datum;
    }
    case ValueKind::WideText:
        // Converted into the caller's scratch, which the next conversion reuses.
        Utf16ToAnsi(value->WidePayload(), scratch);
        return TextDatum(rule, scratch);
    case ValueKind::ByteText:
        if (IsBinaryValue(rule.Rule, *value))
            return BytesDatum(DatumKind::Binary, value->TextPayload());
        return TextDatum(rule, value->TextPayload());
    }
    return NullDatum();
}

void AppendIsoDate(std::string& out, const DateParts& parts) {
    // The year as two pairs, so it always has four digits: 987 gives "09" and "87".
    AppendTwoDigits(out, parts.Year / 100);
    AppendTwoDigits(out, parts.Year % 100);
    out += '-';
    AppendTwoDigits(out, parts.Month);
    out += '-';
    AppendTwoDigits(out, parts.Day);
}

void AppendIsoTime(std::string& out, const DateParts& parts) {
    AppendTwoDigits(out, parts.Hour);
    out += ':';
    AppendTwoDigits(out, parts.Minute);
    out += ':';
    AppendTwoDigits(out, parts.Second);
}

void AppendIsoDateTime(std::string& out, const DateParts& parts, char separator) {
    AppendIsoDate(out, parts);
    out += separator;
    AppendIsoTime(out, parts);
}

// The double nearest to a plain decimal ("-" and digits with an optional
// "."): its digits as a whole number divided by the power of ten of its
// decimals, which is exact to the last bit while both are exact doubles
// (below 2^53 and 10^22); a whole number's digits converted round as its
// text does while they fit in 64 bits.  Other texts are read by from_chars.
double PlainDecimalValue(std::string_view text) {
    // Indexed by the count of decimals, which the check below keeps at 15 or fewer.
    constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr std::size_t kMostDigits = 15;
    constexpr std::size_t kMostWholeDigits = 19; // below 2^64
    const bool negative = !text.empty() && text[0] == '-';
    std::uint64_t digits = 0;
    std::size_t count = 0, decimals = 0;
    bool point = false;
    for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
        // The unsigned subtraction wraps for bytes below '0', so this one test rejects every
        // non-digit.
        const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned('0');
        if (digit <= 9) {
            digits = digits * 10 + digit;
            ++count;
            decimals += point ? 1 : 0;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            // Any other byte lifts the count past both limits, which hands the whole text to
            // from_chars.
            count = kMostWholeDigits + 1; // not plain: read in full
            break;
        }
    }
    // A text with no digits ("", "-", ".") or too many goes to from_chars; when it reads nothing,
    // value stays 0.
    if (count == 0 || count > (decimals == 0 ? kMostWholeDigits : kMostDigits)) {
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }
    // Example: "-12.50" gives digits 1250, count 4 and decimals 2, so 1250 / 1e2 = 12.5, negated
    // to -12.5.
    const double value = double(digits) / kPowersOfTen[decimals];
    return negative ? -value : value;
}

} // namespace ostrane
