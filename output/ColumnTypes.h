// The type of each written column in the outputs with typed columns, from
// the field's descriptor: one table for the PostgreSQL script, SQLite and
// the reports of what a table holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrane {

struct FieldDescriptor;

enum class ColumnType : std::uint8_t {
    Varchar,   // C and V of length n
    Integer,   // 32 bits
    BigInt,    // 64 bits
    Numeric,   // exact decimal of a precision and scale
    Money,     // four decimals
    Double,    // IEEE double
    Date,      // a calendar date
    Timestamp, // date and time of day
    Time,      // time of day alone
    Boolean,   // true and false
    Text,      // texts of any length (memo texts)
    Binary,    // bytes
};

// A decimal column's digits in all (Precision) and after the point (Scale).
struct NumericShape {
    int Precision = 0;
    int Scale = 0;
};

ColumnType ColumnTypeOf(const FieldDescriptor& field);
// For a Numeric column: the field's length and decimals, the length raised
// above the decimals when a damaged descriptor gives no room before the
// point.  Money is numeric(19,4).
NumericShape NumericShapeOf(const FieldDescriptor& field);

// The declarations of the column.  PostgreSQL's carries the length of a
// varchar and the shape of a numeric (shape given: one the data needed).
std::string PostgresType(const FieldDescriptor& field);
std::string PostgresNumeric(NumericShape shape);
std::string_view SqliteType(ColumnType type);
// Appends the name as a quoted identifier: in double quotes, which it holds
// doubled.
void AppendSqlIdentifier(std::string& out, std::string_view name);

// The type's name in reports ("integer", "numeric", "timestamp", ...).
std::string_view ColumnTypeName(ColumnType type);

} // namespace ostrane
