// The written columns, their names and their types.
#include "output/Columns.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "output/ColumnTypes.h"
#include "output/OutputSettings.h"

namespace ostrane {
namespace {

// Every name becomes a character field of length 5; only the names matter to the selection.
std::vector<FieldDescriptor> Named(const std::vector<std::string>& names) {
    std::vector<FieldDescriptor> fields;
    for (const std::string& name : names) fields.emplace_back(name, 'C', 5);
    return fields;
}

// Names come in the order of selection.Columns, which is the written order.
std::vector<std::string> ColumnNames(const ColumnSelection& selection) {
    std::vector<std::string> names;
    for (const OutputColumn& column : selection.Columns) names.push_back(column.Name);
    return names;
}

TEST(Columns, TypedFormsNameEveryColumnUniquely) {
    struct Case {
        std::vector<std::string> Fields;
        std::vector<std::string> Columns;
    };
    // A taken name gets "_2", "_3" and so on, trying the next number until a name is free. Names
    // clash regardless of case but keep their own case: "name" finds "name_2" taken by "NAME_2"
    // and becomes "name_3". An empty name becomes "FIELD_" with its one-based position.
    const Case cases[] = {
        {{"ID", "NAME"}, {"ID", "NAME"}},
        {{"A", "A", "A"}, {"A", "A_2", "A_3"}},
        {{"Name", "NAME", "name"}, {"Name", "NAME_2", "name_3"}},
        {{"", "X", ""}, {"FIELD_1", "X", "FIELD_3"}},
        // A made name that a later field already has moves on.
        {{"A", "A", "A_2"}, {"A", "A_2", "A_2_2"}},
    };
    OutputSettings settings;
    settings.Form = OutputForm::Json;
    for (const Case& c : cases) {
        const ColumnSelection selection = SelectColumns(Named(c.Fields), settings);
        EXPECT_EQ(ColumnNames(selection), c.Columns);
        std::size_t renamed = 0;
        // Renamed must hold one entry per changed column, counted here by comparing each input
        // name with its output.
        for (std::size_t i = 0; i < c.Fields.size(); ++i) renamed += c.Fields[i] != c.Columns[i];
        EXPECT_EQ(selection.Renamed.size(), renamed);
    }
}

TEST(Columns, LinesKeepTheNamesAndNullFlagsTypedFormsDropThem) {
    // The "_NullFlags" field of type '0' is kept with default settings, which also keep duplicate
    // and empty names as they stand.
    std::vector<FieldDescriptor> fields = Named({"A", "A", ""});
    fields.emplace_back("_NullFlags", '0', 1);
    OutputSettings lines;
    EXPECT_EQ(ColumnNames(SelectColumns(fields, lines)),
              (std::vector<std::string>{"A", "A", "", "_NullFlags"}));
    // Each typed form drops the null-flags field and applies the same renaming.
    for (const OutputForm form : {OutputForm::Csv, OutputForm::Sql, OutputForm::Sqlite}) {
        OutputSettings typed;
        typed.Form = form;
        EXPECT_EQ(ColumnNames(SelectColumns(fields, typed)),
                  (std::vector<std::string>{"A", "A_2", "FIELD_3"}));
    }
}

TEST(Columns, PostgresNamesAreCutToItsLimitBeforeTheyAreMadeUnique) {
    // The SQL form cuts names to 63 bytes before making them unique. The second name then clashes
    // and becomes 61 'x' plus "_2", still 63 bytes. The accented name stops at 62 bytes, so a
    // two-byte sequence is never split.
    const std::string longName(70, 'x');
    const std::string accented = std::string(62, 'y') + "\xC3\xA9"; // é across byte 63
    OutputSettings settings;
    settings.Form = OutputForm::Sql;
    const ColumnSelection selection =
        SelectColumns(Named({longName, longName + "z", accented}), settings);
    EXPECT_EQ(ColumnNames(selection),
              (std::vector<std::string>{std::string(63, 'x'), std::string(61, 'x') + "_2",
                                        std::string(62, 'y')}));
}

TEST(ColumnTypes, EachFieldTypeHasItsColumnType) {
    struct Case {
        char Type;
        std::uint16_t Length;
        std::uint8_t Decimals;
        bool DoubleInRecord;
        std::string Postgres;
        std::string_view Sqlite;
    };
    // Traces: 'N' without decimals maps to integer up to 9 digits, bigint from 10 to 18, and
    // numeric from 19. With decimals it is numeric(length, decimals), and decimals equal to the
    // length raise the precision by one. 'B' of length 8 is a double only when DoubleInRecord is
    // set; otherwise it is bytea. 'T' of length 6 is a time. A character length of 0 gives text.
    const Case cases[] = {
        {'C', 20, 0, false, "varchar(20)", "TEXT"},
        {'V', 10, 0, false, "varchar(10)", "TEXT"},
        {'C', 0, 0, false, "text", "TEXT"},
        {'N', 9, 0, false, "integer", "INTEGER"},
        {'N', 10, 0, false, "bigint", "INTEGER"},
        {'F', 18, 0, false, "bigint", "INTEGER"},
        {'N', 19, 0, false, "numeric(19,0)", "REAL"},
        {'N', 10, 2, false, "numeric(10,2)", "REAL"},
        {'N', 3, 3, false, "numeric(4,3)", "REAL"}, // no room before the point
        {'I', 4, 0, false, "integer", "INTEGER"},
        {'+', 4, 0, false, "integer", "INTEGER"},
        {'Y', 8, 4, false, "numeric(19,4)", "REAL"},
        {'B', 8, 0, true, "double precision", "REAL"},
        {'B', 10, 0, false, "bytea", "BLOB"},
        {'O', 8, 0, false, "double precision", "REAL"},
        {'D', 8, 0, false, "date", "TEXT"},
        {'T', 8, 0, false, "timestamp", "TEXT"},
        {'T', 14, 0, false, "timestamp", "TEXT"},
        {'@', 8, 0, false, "timestamp", "TEXT"},
        {'T', 6, 0, false, "time", "TEXT"},
        {'L', 1, 0, false, "boolean", "INTEGER"},
        {'M', 10, 0, false, "text", "TEXT"},
        {'G', 10, 0, false, "bytea", "BLOB"},
        {'W', 10, 0, false, "bytea", "BLOB"},
        {'X', 3, 0, false, "text", "TEXT"}, // a letter no table program wrote
    };
    for (const Case& c : cases) {
        FieldDescriptor field("F", c.Type, c.Length);
        field.Decimals = c.Decimals;
        field.DoubleInRecord = c.DoubleInRecord;
        EXPECT_EQ(PostgresType(field), c.Postgres) << c.Type << c.Length;
        // The SQLite type is derived from the generic column type rather than from the field.
        EXPECT_EQ(SqliteType(ColumnTypeOf(field)), c.Sqlite) << c.Type << c.Length;
    }
}

} // namespace
} // namespace ostrane
