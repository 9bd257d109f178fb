// A field's value as the outputs with typed columns write it: each value
// classified once (null, number, date, text, bytes, ...), so that JSON, the
// PostgreSQL script and SQLite differ only in how they spell each kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "output/ValueRules.h"
#include "platform/DateTime.h"

namespace ostrane {

class Value;
struct FieldDescriptor;
struct OutputSettings;

// How a date-time value is written, by its field's type.
enum class DateForm : std::uint8_t { Date, Time, DateTime };

DateForm DateFormOf(const FieldDescriptor& field);

enum class DatumKind : std::uint8_t {
    Null,     // no value: Null, blank, an empty text, NaN and the infinities
    Integer,  // Integer
    Real,     // Real, finite, with RealDigits significant digits
    Currency, // Integer counts ten-thousandths
    Boolean,
    Date,     // Parts
    DateTime, // Parts, to the second
    Time,     // Parts, the time of day alone
    Text,     // Bytes: not empty, in the output set (as the reader gave it)
    Binary,   // Bytes: not empty, to be written as base64 or hex
};

struct Datum {
    DatumKind Kind = DatumKind::Null;
    std::int64_t Integer = 0;
    double Real = 0;
    int RealDigits = 15;
    bool Boolean = false;
    DateParts Parts;
    std::string_view Bytes;
};

// What a column needs to read its values.
struct DatumRule {
    ValueRule Rule = ValueRule::Text;
    DateForm Dates = DateForm::DateTime;
};

// The rule of a field's values in the settings' output.
DatumRule DatumRuleOf(const FieldDescriptor& field, const OutputSettings& settings);

// The datum of a value of a column (nullptr: no value).  Texts are trimmed
// where the rule says; a wide text is converted into scratch, which Bytes
// then points into.
Datum ReadDatum(const DatumRule& rule, const Value* value, std::string& scratch);

// The double nearest to the text of a number, as from_chars reads it; a
// plain decimal ("-" and at most 15 digits with an optional ".", or at most
// 19 digits without decimals) is read from its digits without from_chars.
double PlainDecimalValue(std::string_view text);

// ISO 8601 texts of date parts: yyyy-mm-dd, hh:nn:ss, and both with
// `separator` between them.
void AppendIsoDate(std::string& out, const DateParts& parts);
void AppendIsoTime(std::string& out, const DateParts& parts);
void AppendIsoDateTime(std::string& out, const DateParts& parts, char separator);

} // namespace ostrane
