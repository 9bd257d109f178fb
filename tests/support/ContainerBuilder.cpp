/*
 * Builds the bytes of small database containers for tests. WriteContainer declares the container
 * table's columns, and for each row that names a file it packs two property entries into the next
 * free 64-byte blocks of the memo file, storing that first block number in the row's PROPERTY
 * column. Rows without a file store block 0 and use no memo space. The memo is written first and
 * the table second, and the path of the table is returned. OrdersTable and OrdersContainer supply
 * the shared sample table and the rows that describe it.
 */
#include "support/ContainerBuilder.h"

namespace ostrane::test {

std::string PropertyEntry(std::uint8_t id, const std::string& value) {
    // The 7 added to the length is the 4 length bytes, the two bytes 01 00 and the id byte;
    // PropertyEntry(2, "\x01") comes to 8 bytes.
    return Le32(std::uint32_t(7 + value.size())) + Hex("01 00") + char(id) + value;
}

// The layout of the real containers: integer ids, the type and name as
// texts, binary memos for the properties, the code and the user's data.
std::string WriteContainer(const std::string& dir, const std::string& stem,
                           const std::vector<ContainerRow>& rows) {
    constexpr std::uint8_t Binary = 0x04;
    TableBuilder table(0x30);
    table.LanguageDriver(0x03)
        .Field("OBJECTID", 'I', 4)
        .Field("PARENTID", 'I', 4)
        .Field("OBJECTTYPE", 'C', 10)
        .Field("OBJECTNAME", 'C', 128)
        .Field("PROPERTY", 'M', 4)
        .FieldFlags(Binary)
        .Field("CODE", 'M', 4)
        .FieldFlags(Binary)
        .Field("RIINFO", 'C', 6)
        .Field("USER", 'M', 4)
        .FieldFlags(Binary);
    MemoBuilder memo(MemoBuilder::Layout::FoxPro, 64);
    // Block 8 is the first free one because 8 blocks of 64 bytes make up the 512-byte header.
    std::uint32_t nextBlock = 8; // after the 512-byte header
    for (const ContainerRow& row : rows) {
        std::uint32_t block = 0;
        if (!row.File.empty()) {
            const std::string properties =
                PropertyEntry(2, "\x01") + PropertyEntry(1, row.File + '\0');
            block = nextBlock;
            memo.LengthBlock(block, properties);
            // Each memo takes its 8 leading bytes plus the properties, rounded up to whole 64-byte
            // blocks. For "orders.dbf" that is 8 + 8 + 18 = 34 bytes, which fits one block, so the
            // next memo starts at block 9.
            nextBlock += std::uint32_t((8 + properties.size() + 63) / 64);
        }
        // The texts follow the field order declared above: CODE and USER point at block 0, and
        // RIINFO is empty.
        const std::initializer_list<std::string> texts = {Le32(std::uint32_t(row.Id)),
                                                          Le32(std::uint32_t(row.Parent)),
                                                          row.Type,
                                                          row.Name,
                                                          Le32(block),
                                                          Le32(0),
                                                          "",
                                                          Le32(0)};
        // Deleted rows are still written, only marked as deleted.
        if (row.Deleted)
            table.DeletedRow(texts);
        else
            table.Row(texts);
    }
    memo.Write(dir, stem + ".dct");
    return table.Write(dir, stem + ".dbc");
}

// The row's four texts fill ID, CUSTOMERNA, _NullFlags (left empty) and SHIPPEDDAT, the last as
// yyyymmdd.
TableBuilder OrdersTable(const std::string& backlink) {
    TableBuilder table(0x30);
    table.LanguageDriver(0x03)
        .Field("ID", 'I', 4)
        .Field("CUSTOMERNA", 'C', 20)
        .Field("_NullFlags", '0', 1)
        .FieldFlags(0x05)
        .Field("SHIPPEDDAT", 'D', 8)
        .Row({Le32(7), "Smith", "", "20240131"})
        .Backlink(backlink);
    return table;
}

// Table row 5 is named customer_orders but its file is Orders.DBF, and table 11 is the one named
// "orders" with another file. Row 7 is deleted, row 10 belongs to view 9, row 12 belongs to table
// 11, and row 14 is an Index rather than a Field.
std::vector<ContainerRow> OrdersContainer() {
    return {
        {1, 1, "Database", "Database"},
        {11, 1, "Table", "orders", "orders_archive.dbf"},
        {12, 11, "Field", "archivedfield"},
        {5, 1, "Table", "customer_orders", "Orders.DBF"},
        {6, 5, "Field", "id"},
        {7, 5, "Field", "oldcolumn", "", true},
        {8, 5, "Field", "customername"},
        {9, 1, "View", "recent"},
        {10, 9, "Field", "viewfield"},
        {13, 5, "Field", "shippeddate"},
        {14, 5, "Index", "id"},
    };
}

} // namespace ostrane::test
