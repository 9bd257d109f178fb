// Database containers for tests: a Visual FoxPro table "<stem>.dbc" with the
// columns every container has, and its memo file "<stem>.dct" holding the
// properties of the Table rows.
//
//   WriteContainer(dir.Path(), "data", {
//       {1, 1, "Database", "Database"},
//       {5, 1, "Table", "orders", "orders.dbf"},   // property 1: the file
//       {6, 5, "Field", "customername"},
//       {7, 5, "Field", "oldname", "", true},      // a deleted row
//   });
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/TableBuilder.h"

namespace ostrane::test {

struct ContainerRow {
    ContainerRow(std::int32_t id, std::int32_t parent, std::string type, std::string name,
                 std::string file = {}, bool deleted = false)
        : Id(id), Parent(parent), Type(std::move(type)), Name(std::move(name)),
          File(std::move(file)), Deleted(deleted) {}

    std::int32_t Id = 0;
    std::int32_t Parent = 0;
    std::string Type; // Database, Table, Field, Index, View, ...
    std::string Name;
    // Table rows: the table's file as property 1 of the PROPERTY memo; none
    // when empty.
    std::string File;
    bool Deleted = false;
};

// One PROPERTY memo entry: the 4-byte length of the whole entry, 01 00, the
// id byte and the value.
std::string PropertyEntry(std::uint8_t id, const std::string& value);

// Writes dir/<stem>.dbc and dir/<stem>.dct (64-byte blocks, as the real ones
// have); returns the path of the .dbc.
std::string WriteContainer(const std::string& dir, const std::string& stem,
                           const std::vector<ContainerRow>& rows);

// The sample of the tests, orders.dbf in the container data.dbc:
// ID I, CUSTOMERNA C(20), _NullFlags, SHIPPEDDAT D, one record (7, Smith,
// 2024-01-31), and the backlink given.
TableBuilder OrdersTable(const std::string& backlink);
// The container's rows: id, customername and shippeddate under the Table row
// whose properties name orders.dbf (its name is another), and among them
// Field rows that are not orders': a deleted one, those of a view and those
// of another table, which is named "orders".
std::vector<ContainerRow> OrdersContainer();

} // namespace ostrane::test
