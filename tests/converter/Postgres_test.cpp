// The private PostgreSQL server of the tests: it starts, takes a script
// with COPY data and gives the rows back; and the reader of COPY's text
// format that reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PostgresServer.h"

namespace ostrane::test {
namespace {

TEST(CopyText, ReadsRowsNullsAndEscapes) {
    struct Case {
        std::string Text;
        std::vector<SqlRow> Rows;
    };
    const Case cases[] = {
        {"", {}},
        {"1\tabc\n", {{"1", "abc"}}},
        {"\\N\t\n", {{std::nullopt, ""}}},
        {"\\\\N\n", {{"\\N"}}},
        {"a\\tb\\nc\\rd\\\\e\n", {{"a\tb\nc\rd\\e"}}},
        {"\\b\\f\\v\\101\\x42\\7\n", {{"\b\f\vAB\a"}}},
        {"x\ny\n", {{"x"}, {"y"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseCopyText(c.Text), c.Rows) << c.Text;
    for (const char* bad : {"no line end", "ends in\\\n", "\\x\n"})
        EXPECT_THROW(ParseCopyText(bad), std::runtime_error) << bad;
}

TEST(PostgresServer, LoadsCopyDataAndReadsItBack) {
    PostgresServer* server = PostgresServer::Shared();
    if (server == nullptr) GTEST_SKIP() << PostgresServer::WhyNoShared();
    const std::string database = server->CreateDatabase();
    const ProcessResult load = server->RunFile(database, "-",
                                               "CREATE TABLE t (n integer, s text, d date);\n"
                                               "COPY t (n, s, d) FROM STDIN;\n"
                                               "1\tone\\ttab\t2024-02-29\n"
                                               "\\N\t\\N\t\\N\n"
                                               "3\tl\xC3\xA4ngs\\nline\t1999-12-31\n"
                                               "\\.\n");
    ASSERT_EQ(load.ExitCode, 0) << load.Stderr;
    EXPECT_EQ(load.Stdout + load.Stderr, "");
    const std::vector<SqlRow> expected = {{"1", "one\ttab", "2024-02-29"},
                                          {std::nullopt, std::nullopt, std::nullopt},
                                          {"3", "l\xC3\xA4ngs\nline", "1999-12-31"}};
    EXPECT_EQ(server->Query(database, "SELECT * FROM t ORDER BY ctid"), expected);

    // A failing statement stops the script with psql's message.
    const ProcessResult failed = server->RunFile(database, "-", "SELECT 1/0;\nSELECT 2;\n");
    EXPECT_EQ(failed.ExitCode, 3);
    EXPECT_NE(failed.Stderr.find("division by zero"), std::string::npos) << failed.Stderr;
    EXPECT_THROW(server->Query(database, "SELECT * FROM missing"), std::runtime_error);
}

} // namespace
} // namespace ostrane::test
