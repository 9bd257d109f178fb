// Tables in database containers, converted by the real program: the long
// field names head the columns, and either name selects and filters.
#include <gtest/gtest.h>

#include "support/ContainerBuilder.h"
#include "support/Conversion.h"
#include "support/Process.h"

namespace ostrane::test {
namespace {

// Most cases expect nothing on standard error.
const std::string kNoWarnings;

struct Case {
    std::string Title;
    std::vector<std::string> Switches;
    std::string Output;
};

void ExpectOutputs(const std::string& table, const TempDir& dir, const std::vector<Case>& cases,
                   const std::string& warnings) {
    for (const Case& c : cases) {
        // Every case writes the same out.txt, replacing the last one's output.
        const Conversion run = Convert(table, dir.File("out.txt"), c.Switches);
        EXPECT_EQ(run.Process.ExitCode, 0) << c.Title << run.Process.Stdout;
        EXPECT_EQ(run.Target, c.Output) << c.Title;
        EXPECT_EQ(run.Process.Stderr, warnings) << c.Title;
    }
}

TEST(Container, LongNamesHeadTheColumnsAndEitherNameSelects) {
    TempDir dir;
    // The table's back-link spells the container in capitals while its files are written under
    // "data", so the expected output shows the name being found despite the difference in case.
    WriteContainer(dir.Path(), "data", OrdersContainer());
    const std::string table = OrdersTable("DATA.DBC").Write(dir.Path(), "orders.dbf");
    // Columns are headed by the container's lower-case long names; a field is selected by its
    // 10-character descriptor or by its long name in any case, and the filters accept either,
    // bracketed or not.
    const std::vector<Case> cases = {
        {"header line",
         {"/H", "/FIELDS=id;customername;shippeddate"},
         "id\tcustomername\tshippeddate\r\n7\tSmith               \t2024-01-31\r\n"},
        {"JSON keys",
         {"/JSON", "/FIELDS=id;customername;shippeddate"},
         "{\"id\":7,\"customername\":\"Smith\",\"shippeddate\":\"2024-01-31\"}\n"},
        {"CSV header", {"/CSV", "/FIELDS=customername"}, "customername\r\nSmith\r\n"},
        {"short and long names mixed",
         {"/H", "/FIELDS=CUSTOMERNA;ShippedDate"},
         "customername\tshippeddate\r\nSmith               \t2024-01-31\r\n"},
        {"filter by the long name", {"/FIELDS=id", "/FILTER=TRIM(customername) = Smith"}, "7\r\n"},
        {"filter by the short name", {"/FIELDS=id", "/FILTER=TRIM(CUSTOMERNA) <> Smith"}, ""},
        {"filter by both",
         {"/FIELDS=id", "/FILTER=(ID = 7) AND (TRIM([CustomerNa]) = Smith)"},
         "7\r\n"},
    };
    ExpectOutputs(table, dir, cases, kNoWarnings);
}

TEST(Container, WithoutTheContainersNamesOneWarningTellsWhy) {
    // Dropping one Field row makes the container list 2 fields against the table's 3.
    std::vector<ContainerRow> oneFieldShort = OrdersContainer();
    std::erase_if(oneFieldShort, [](const auto& row) { return row.Name == "shippeddate"; });
    // A container whose only Table row is another file, so this table goes unlisted.
    const std::vector<ContainerRow> otherTables = {{1, 1, "Table", "other", "other.dbf"}};
    const std::string names = "ostrane: warning: the table names the database container "
                              "\"data.dbc\", which ";
    const std::string kept = "; the 10-character field names were kept\n";
    struct Outcome {
        std::string Title;
        std::vector<ContainerRow> Rows; // none: no container
        std::string Bytes;              // written as the container instead, when not empty
        std::string Warning;
    };
    // Each outcome gives its own warning text, and every one ends by saying the descriptor names
    // were kept.
    const Outcome outcomes[] = {
        {"missing", {}, "", names + "was not found" + kept},
        {"no table", {}, "not a table", names + "could not be read as a database container" + kept},
        {"not listed", otherTables, "", names + "does not list this table" + kept},
        {"count", oneFieldShort, "", names + "lists 2 fields for it where it has 3" + kept},
    };
    for (const Outcome& o : outcomes) {
        // A new folder for each outcome keeps one outcome's container from being found by the
        // next.
        TempDir dir;
        if (!o.Rows.empty()) WriteContainer(dir.Path(), "data", o.Rows);
        // The "no table" outcome writes plain text as the container file.
        if (!o.Bytes.empty()) dir.Write("data.dbc", o.Bytes);
        const std::string table = OrdersTable("data.dbc").Write(dir.Path(), "orders.dbf");
        // The descriptors head the output in upper case, showing that no long names were applied.
        ExpectOutputs(table, dir,
                      {{o.Title,
                        {"/H", "/FIELDS=id;customerna"},
                        "ID\tCUSTOMERNA\r\n7\tSmith               \r\n"}},
                      o.Warning);
    }
}

} // namespace
} // namespace ostrane::test
