// Long field names from database containers: a Visual FoxPro table whose
// backlink names a container takes the names of its Field rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "DbfTesting.h"
#include "support/ContainerBuilder.h"

namespace ostrane::test {
namespace {

// Collects one name per field, in order from 0 to FieldCount - 1, so each test compares the whole
// list at once; shortNames picks the descriptor's own name instead of the one the table ended up
// with.
std::vector<std::string> Names(OpenTable& table, bool shortNames = false) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < table.Header().FieldCount; ++i)
        names.push_back(shortNames ? table.Field(i).ShortName : table.Field(i).Name);
    return names;
}

// The names a table shows once the container's Field rows are taken, and the descriptors' names
// cut to ten characters; _NullFlags reads the same in both lists.
const std::vector<std::string> kLongNames = {"id", "customername", "_NullFlags", "shippeddate"};
const std::vector<std::string> kShortNames = {"ID", "CUSTOMERNA", "_NullFlags", "SHIPPEDDAT"};

// The sample container's Table rows: orders.dbf's, and the other table's,
// which is named "orders".
constexpr std::int32_t kOrdersId = 5, kOtherTableId = 11;

// The id must be among the rows, since the result of find_if is dereferenced as it is.
ContainerRow& RowOf(std::vector<ContainerRow>& rows, std::int32_t id) {
    return *std::find_if(rows.begin(), rows.end(), [id](const auto& row) { return row.Id == id; });
}

class ContainerTest : public DbfTest {};

// WriteContainer puts data.dbc and its data.dct beside the table, and the backlink "data.dbc" is
// read from the table's own folder.
TEST_F(ContainerTest, FieldRowsOfTheTableNameItsFieldsInRecordOrder) {
    WriteContainer(dir_.Path(), "data", OrdersContainer());
    OpenTable table(OrdersTable("data.dbc").Write(dir_.Path(), "orders.dbf"));
    EXPECT_EQ(Names(table), kLongNames);
    EXPECT_EQ(Names(table, true), kShortNames);
    EXPECT_EQ(table.Dbf().Container().Outcome, ContainerOutcome::Taken);
    // Container holds the backlink as the table stores it, not a resolved path.
    EXPECT_EQ(table.Dbf().Container().Container, "data.dbc");
    // The records read as before.
    const auto cells = table.Load(0);
    ASSERT_EQ(cells.size(), 4u);
    // Field 1 is customername; the text keeps the blanks that fill its 20 characters.
    EXPECT_EQ(cells[1].Value_.ToText(), "Smith               ");
}

TEST_F(ContainerTest, TheBacklinkIsAPathFromTheTableInAnyLetterCase) {
    std::filesystem::create_directories(dir_.File("App/Data"));
    std::filesystem::create_directory(dir_.File("tables"));
    WriteContainer(dir_.File("App/Data"), "Shop", OrdersContainer());
    // The backlink climbs out of tables, uses backslashes, a "." step, a doubled separator and
    // letter cases unlike the folders App/Data and file Shop, and still reaches the container.
    const std::string path =
        OrdersTable("..\\app\\.\\DATA\\\\shop.dbc").Write(dir_.File("tables"), "orders.dbf");
    OpenTable table(path);
    EXPECT_EQ(Names(table), kLongNames);
    // The 10-character name still finds the field.
    EXPECT_EQ(table.Dbf().GetColumnIndex("CUSTOMERNAME"), 1);
}

TEST_F(ContainerTest, WithoutPropertiesTheTableRowIsFoundByItsName) {
    std::vector<ContainerRow> rows = OrdersContainer();
    // With every File cleared, no Table row names its file, so the lookup falls back to the Table
    // rows' names; the other table is renamed so that only kOrdersId is called "orders", which
    // matches ORDERS.dbf in any letter case.
    for (ContainerRow& row : rows) row.File.clear();
    RowOf(rows, kOtherTableId).Name = "archive";
    RowOf(rows, kOrdersId).Name = "orders";
    WriteContainer(dir_.Path(), "data", rows);
    OpenTable table(OrdersTable("data.dbc").Write(dir_.Path(), "ORDERS.dbf"));
    EXPECT_EQ(Names(table), kLongNames);
    // Nor is the memo file needed for that.
    std::filesystem::remove(dir_.File("data.dct"));
    OpenTable again(dir_.File("ORDERS.dbf"));
    EXPECT_EQ(Names(again), kLongNames);
}

// The Field row's parent 5 is the Table row's id; its name is stored in Windows-1251 and comes out
// in UTF-8 because the table's driver names that code page.
TEST_F(ContainerTest, TheNamesFollowTheTablesCodePage) {
    // "название" in Windows-1251, the code page of the table's driver 0xC9.
    WriteContainer(dir_.Path(), "data",
                   {{5, 1, "Table", "goods", "goods.dbf"},
                    {6, 5, "Field", "\xED\xE0\xE7\xE2\xE0\xED\xE8\xE5"}});
    const std::string path = TableBuilder(0x30)
                                 .LanguageDriver(0xC9)
                                 .Field("NAZV", 'C', 4)
                                 .Backlink("data.dbc")
                                 .Write(dir_.Path(), "goods.dbf");
    OpenTable table(path);
    EXPECT_EQ(Names(table), std::vector<std::string>{"\xD0\xBD\xD0\xB0\xD0\xB7\xD0\xB2\xD0\xB0\xD0"
                                                     "\xBD\xD0\xB8\xD0\xB5"});
}

TEST_F(ContainerTest, WithoutUsableNamesTheDescriptorsNamesStay) {
    // A dBase III table with the container's columns, and a Visual FoxPro one without PROPERTY:
    // both are files that open, yet neither is taken as a container.
    const std::string dBaseThree = TableBuilder(0x03)
                                       .Field("OBJECTID", 'I', 4)
                                       .Field("PARENTID", 'I', 4)
                                       .Field("OBJECTTYPE", 'C', 10)
                                       .Field("OBJECTNAME", 'C', 128)
                                       .Field("PROPERTY", 'M', 10)
                                       .Bytes();
    const std::string noProperty = TableBuilder(0x30)
                                       .Field("OBJECTID", 'I', 4)
                                       .Field("PARENTID", 'I', 4)
                                       .Field("OBJECTTYPE", 'C', 10)
                                       .Field("OBJECTNAME", 'C', 128)
                                       .Bytes();
    // The container lists three Field rows; dropping shippeddate leaves two against the three
    // expected, the counts checked at the end.
    std::vector<ContainerRow> oneFieldShort = OrdersContainer();
    std::erase_if(oneFieldShort, [](const auto& row) { return row.Name == "shippeddate"; });
    // Neither Table row names orders any more: the other one becomes archive, and orders' own row
    // is replaced by one for archive2.dbf.
    std::vector<ContainerRow> otherTablesOnly = OrdersContainer();
    RowOf(otherTablesOnly, kOtherTableId).Name = "archive";
    RowOf(otherTablesOnly, kOrdersId) = {kOrdersId, 1, "Table", "archive2", "archive2.dbf"};
    struct Case {
        std::string Title;
        std::string Backlink;
        std::vector<ContainerRow> Rows; // written as data.dbc
        std::string Bytes;              // written as data.dbc instead, when not empty
        ContainerOutcome Outcome;
    };
    // Every case leaves the descriptors' names, and Container still repeats the backlink, empty
    // when there is none.
    const Case cases[] = {
        {"no backlink", "", OrdersContainer(), "", ContainerOutcome::NoContainer},
        {"no such file", "gone.dbc", OrdersContainer(), "", ContainerOutcome::Missing},
        {"a path on a drive", "C:\\data\\data.dbc", OrdersContainer(), "",
         ContainerOutcome::Missing},
        {"a path from the root", "/data.dbc", OrdersContainer(), "", ContainerOutcome::Missing},
        {"no table", "data.dbc", {}, "not a table at all", ContainerOutcome::Unreadable},
        {"a dBase III table", "data.dbc", {}, dBaseThree, ContainerOutcome::Unreadable},
        {"no PROPERTY column", "data.dbc", {}, noProperty, ContainerOutcome::Unreadable},
        // Read as a container, the table itself has none of its columns;
        // its backlink is not followed again.
        {"the table itself", "orders.dbf", OrdersContainer(), "", ContainerOutcome::Unreadable},
        {"not listed", "data.dbc", otherTablesOnly, "", ContainerOutcome::TableNotListed},
        {"a Field row fewer", "data.dbc", oneFieldShort, "", ContainerOutcome::CountDiffers},
    };
    for (const Case& c : cases) {
        // A fresh folder per case, so that no file of one case is found by the next.
        TempDir dir;
        WriteContainer(dir.Path(), "data", c.Rows);
        // Bytes overwrite the data.dbc that WriteContainer has just written from the rows.
        if (!c.Bytes.empty()) dir.Write("data.dbc", c.Bytes);
        OpenTable table(OrdersTable(c.Backlink).Write(dir.Path(), "orders.dbf"));
        EXPECT_EQ(Names(table), kShortNames) << c.Title;
        EXPECT_EQ(table.Dbf().Container().Outcome, c.Outcome) << c.Title;
        EXPECT_EQ(table.Dbf().Container().Container, c.Backlink) << c.Title;
    }
    TempDir dir;
    // The "a Field row fewer" case again, this time to read the two counts the outcome rests on.
    WriteContainer(dir.Path(), "data", oneFieldShort);
    OpenTable table(OrdersTable("data.dbc").Write(dir.Path(), "orders.dbf"));
    EXPECT_EQ(table.Dbf().Container().FieldsListed, 2u);
    EXPECT_EQ(table.Dbf().Container().FieldsExpected, 3u);
}

TEST_F(ContainerTest, AContainerKeepsItsMemoTextsInTheDctFile) {
    // WriteContainer returns the path of data.dbc, which opens here as an ordinary table.
    OpenTable container(WriteContainer(dir_.Path(), "data", OrdersContainer()));
    // Record 3 is the Table row of orders.dbf; field 4 its PROPERTY memo.
    const auto cells = container.Load(3);
    ASSERT_EQ(cells.size(), 8u);
    // ContainerProperty takes entry 1 of the memo: the file name as the container spells it, NUL
    // included, which the orders.dbf tables above were matched against in any letter case.
    EXPECT_EQ(std::string(ContainerProperty(cells[4].Value_.TextPayload(), 1)),
              std::string("Orders.DBF\0", 11));
    // The .dct file is found as the container's memo file.
    EXPECT_FALSE(container.Dbf().MemoFileMissing());
}

TEST_F(ContainerTest, PropertyEntriesAreReadWithinTheirBounds) {
    // An entry's length counts its own four bytes and its header, so 6 is too short for the seven
    // header bytes that follow, and 12 runs past a memo of only 8 bytes.
    const std::string file = PropertyEntry(1, std::string("orders.dbf\0", 11));
    struct Case {
        std::string Title;
        std::string Memo;
        std::string Value;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"the only entry", file, std::string("orders.dbf\0", 11)},
        {"after another", PropertyEntry(2, "\x01") + file, std::string("orders.dbf\0", 11)},
        {"an empty value", PropertyEntry(1, ""), ""},
        {"another id only", PropertyEntry(2, "x"), ""},
        {"a length below the entry's header", Le32(6) + Hex("01 00 01") + "x", ""},
        {"a length beyond the memo", Le32(12) + Hex("01 00 01") + "x", ""},
        {"the largest length", Le32(0xFFFFFFFF) + Hex("01 00 01") + "x", ""},
        {"a cut header", Le32(8) + Hex("01 00"), ""},
        {"a bad entry before it", Le32(3) + file, ""},
    };
    // The largest length too gives no value, and one bad entry ends the search, so the valid entry
    // after it is never reached.
    for (const Case& c : cases)
        EXPECT_EQ(std::string(ContainerProperty(c.Memo, 1)), c.Value) << c.Title;
}

// Containers and memo files cut anywhere: the table opens with either its
// long names or its short ones, never anything else.
TEST_F(ContainerTest, CutContainersNeverBreakTheTable) {
    const std::string dbc = WriteContainer(dir_.Path(), "data", OrdersContainer());
    const std::string dbcBytes = ReadFileBytes(dbc);
    const std::string dctBytes = ReadFileBytes(dir_.File("data.dct"));
    const std::string path = OrdersTable("data.dbc").Write(dir_.Path(), "orders.dbf");
    // Cuts step 11 bytes at a time across both files in turn: below the container's size, data.dbc
    // is cut and data.dct left whole; beyond it, data.dbc stays whole and data.dct is cut at cut
    // minus that size, e.g. for a 500-byte data.dbc, cut 506 keeps six bytes of data.dct.
    for (std::size_t cut = 0; cut < dbcBytes.size() + dctBytes.size(); cut += 11) {
        const bool cutsTable = cut < dbcBytes.size();
        dir_.Write("data.dbc", cutsTable ? dbcBytes.substr(0, cut) : dbcBytes);
        dir_.Write("data.dct", cutsTable ? dctBytes : dctBytes.substr(0, cut - dbcBytes.size()));
        // The same table is reopened each time, so only the rewritten container files differ.
        OpenTable table(path);
        const std::vector<std::string> names = Names(table);
        EXPECT_TRUE(names == kLongNames || names == kShortNames) << "cut at " << cut;
    }
}

} // namespace
} // namespace ostrane::test
