// The fields of the table as the outputs see them, and the columns a run
// writes: the fields /FIELDS selects, under names that every output can
// take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrane {

struct OutputSettings;

// What the outputs need to know of one field of the table.
struct FieldDescriptor {
    FieldDescriptor() = default;
    FieldDescriptor(std::string name, char fieldType, std::uint16_t length,
                    std::string shortName = {})
        : Name(std::move(name)), FieldType(fieldType), Length(length),
          ShortName(std::move(shortName)) {}

    std::string Name;
    char FieldType = 'C';
    std::uint16_t Length = 0;
    // The descriptor's own name when Name is a longer one from a database
    // container; either one selects the field.
    std::string ShortName;
    std::uint8_t Decimals = 0;
    // A B field that holds an 8-byte double (Visual FoxPro), not a memo.
    bool DoubleInRecord = false;
};

// True when fieldList is empty, or when ";" + lower-cased name + ";" occurs
// in ";" + fieldList (fieldList is lower case and ends in ";").
bool IsFieldSelected(std::string_view name, std::string_view fieldList);
// The same for a field by its name or its short name.
bool IsFieldSelected(const FieldDescriptor& field, std::string_view fieldList);
// The entries of fieldList (as stored: lower case, ";" after each) that name
// no field, in list order and each once; empty entries name nothing.
std::vector<std::string> UnmatchedFieldNames(const std::vector<FieldDescriptor>& fields,
                                             std::string_view fieldList);

// One written field.
struct OutputColumn {
    std::size_t Index = 0; // the field's position in the table
    std::string Name;      // the column's name
    FieldDescriptor Field;
};

struct ColumnSelection {
    std::vector<OutputColumn> Columns;
    // Names that had to change to be unique, as (field name, column name).
    std::vector<std::pair<std::string, std::string>> Renamed;
};

// The longest column name PostgreSQL keeps, in bytes.
inline constexpr std::size_t PostgresNameLimit = 63;

// At most limit bytes of name, never cutting a UTF-8 sequence.
std::string CutName(const std::string& name, std::size_t limit);

// The fields /FIELDS selects, in table order.  For the outputs with typed
// columns (HasTypedColumns), _NullFlags is left out and every name is
// unique without regard to ASCII letter case: a repeated name gets "_2",
// "_3", ..., an empty one "FIELD_<position from 1>"; names for PostgreSQL
// are cut to its limit first.  The lines keep the names as they are.
ColumnSelection SelectColumns(const std::vector<FieldDescriptor>& fields,
                              const OutputSettings& settings);

} // namespace ostrane
