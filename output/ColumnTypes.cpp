/*
 * Maps a field's descriptor to the type of its written column and spells that type for PostgreSQL,
 * SQLite and reports. ColumnTypeOf first settles the letters whose type also depends on length,
 * decimals or the double flag, then looks the letter up in TypesByLetter and falls back to Text.
 * NamesOf indexes Names by the enum's numeric value, so every name function depends on Names
 * listing the types in enum order. NumericShapeOf and PostgresType both start from ColumnTypeOf,
 * so each output sees the same type for a field.
 */
#include "output/ColumnTypes.h"

#include <algorithm>

#include "output/Columns.h"

namespace ostrane {
namespace {

// Column types by the field's type letter; N and F, B, C and V and T depend
// on more than the letter (ColumnTypeOf).
struct TypeByLetter {
    std::string_view Letters;
    ColumnType Type;
};

// The loop takes the first entry that holds the letter. The special cases (N, F, a B holding a
// double, a six-byte T, an empty C or V) return before this table is read.
constexpr TypeByLetter TypesByLetter[] = {
    {"CV", ColumnType::Varchar}, {"I+24", ColumnType::Integer}, {"Y", ColumnType::Money},
    {"8O", ColumnType::Double},  {"D", ColumnType::Date},       {"T@", ColumnType::Timestamp},
    {"L", ColumnType::Boolean},  {"M", ColumnType::Text},       {"BGPWQ", ColumnType::Binary},
};

struct TypeNames {
    ColumnType Type;
    std::string_view Postgres; // the declaration, or its start for Varchar and Numeric
    std::string_view Sqlite;
    std::string_view Report;
};

// NamesOf indexes this array by the enum's value, so its rows must stay in ColumnType's order, one
// row per enumerator.
constexpr TypeNames Names[] = {
    {ColumnType::Varchar, "varchar", "TEXT", "varchar"},
    {ColumnType::Integer, "integer", "INTEGER", "integer"},
    {ColumnType::BigInt, "bigint", "INTEGER", "bigint"},
    {ColumnType::Numeric, "numeric", "REAL", "numeric"},
    {ColumnType::Money, "numeric", "REAL", "numeric"},
    {ColumnType::Double, "double precision", "REAL", "double precision"},
    {ColumnType::Date, "date", "TEXT", "date"},
    {ColumnType::Timestamp, "timestamp", "TEXT", "timestamp"},
    {ColumnType::Time, "time", "TEXT", "time"},
    {ColumnType::Boolean, "boolean", "INTEGER", "boolean"},
    {ColumnType::Text, "text", "TEXT", "text"},
    {ColumnType::Binary, "bytea", "BLOB", "bytea"},
};

// Whole numbers of up to 9 digits fit 32 bits, of up to 18 digits 64 bits.
constexpr std::uint16_t IntegerDigits = 9;
constexpr std::uint16_t BigIntDigits = 18;
constexpr std::uint16_t TimeOfDayLength = 6;
constexpr NumericShape MoneyShape{19, 4};

// Any decimals give Numeric. Otherwise the length decides: an N of length 4 gives Integer, length
// 12 gives BigInt, and length 20 gives Numeric.
ColumnType NumberColumn(const FieldDescriptor& field) {
    if (field.Decimals != 0) return ColumnType::Numeric;
    if (field.Length <= IntegerDigits) return ColumnType::Integer;
    if (field.Length <= BigIntDigits) return ColumnType::BigInt;
    return ColumnType::Numeric;
}

// There is no bounds check, so type must be one of the enum's listed values.
const TypeNames& NamesOf(ColumnType type) {
    return Names[static_cast<std::size_t>(type)];
}

} // namespace

ColumnType ColumnTypeOf(const FieldDescriptor& field) {
    const char letter = field.FieldType;
    if (letter == 'N' || letter == 'F') return NumberColumn(field);
    if (letter == 'B' && field.DoubleInRecord) return ColumnType::Double;
    if (letter == 'T' && field.Length == TimeOfDayLength) return ColumnType::Time;
    // A C or V with length 0 cannot become varchar(0), so it is written as Text of any length.
    if ((letter == 'C' || letter == 'V') && field.Length == 0) return ColumnType::Text;
    for (const TypeByLetter& entry : TypesByLetter) {
        if (entry.Letters.find(letter) != std::string_view::npos) return entry.Type;
    }
    return ColumnType::Text;
}

NumericShape NumericShapeOf(const FieldDescriptor& field) {
    if (ColumnTypeOf(field) == ColumnType::Money) return MoneyShape;
    const int scale = field.Decimals;
    // Precision is kept at least one above scale. For example, a damaged descriptor with Length 3
    // and Decimals 5 gives numeric(6,5), not numeric(3,5).
    return {std::max<int>(field.Length, scale + 1), scale};
}

std::string PostgresType(const FieldDescriptor& field) {
    const ColumnType type = ColumnTypeOf(field);
    // Length is never 0 here, because ColumnTypeOf already turned empty C and V fields into Text.
    if (type == ColumnType::Varchar) return "varchar(" + std::to_string(field.Length) + ")";
    if (type == ColumnType::Numeric || type == ColumnType::Money)
        return PostgresNumeric(NumericShapeOf(field));
    return std::string(NamesOf(type).Postgres);
}

std::string PostgresNumeric(NumericShape shape) {
    return "numeric(" + std::to_string(shape.Precision) + "," + std::to_string(shape.Scale) + ")";
}

std::string_view SqliteType(ColumnType type) {
    return NamesOf(type).Sqlite;
}

// Each double quote inside the name is written twice, so a"b becomes "a""b"; other bytes pass
// through unchanged.
void AppendSqlIdentifier(std::string& out, std::string_view name) {
    out += '"';
    for (const char c : name) {
        out += c;
        if (c == '"') out += c;
    }
    out += '"';
}

std::string_view ColumnTypeName(ColumnType type) {
    return NamesOf(type).Report;
}

} // namespace ostrane
