// /SQL loaded into a real PostgreSQL server (a private one the tests start):
// tables of every field type, the script's own bytes, numbers that need wider
// columns, a load that fails and leaves nothing; and first the server itself
// and the reader of COPY's text format that reads the rows back.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/Conversion.h"
#include "support/Corpus.h"
#include "support/PostgresServer.h"
#include "support/TableBuilder.h"
#include "support/TypedTables.h"

namespace ostrane::test {
namespace {

// ParseCopyText reads PostgreSQL's COPY text format: fields split by tabs, rows ended by LF, \N
// for null, and backslash escapes that include octal (\101, \7) and hex (\x42). The cases show
// that empty text gives no rows and that an empty field is "" rather than null. An escaped
// backslash before N is the text \N, not null. Text without a final LF, a backslash ending a line,
// and \x without digits each throw.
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
    // Shared returns nullptr when no server could be started, and WhyNoShared gives the reason for
    // the skip message.
    PostgresServer* server = PostgresServer::Shared();
    if (server == nullptr) GTEST_SKIP() << PostgresServer::WhyNoShared();
    // Each test loads into a new database, so table names never clash between tests.
    const std::string database = server->CreateDatabase();
    // With "-", the script is given as standard input, so the COPY data follows its statement in
    // the same input and ends at the \. line.
    const ProcessResult load = server->RunFile(database, "-",
                                               "CREATE TABLE t (n integer, s text, d date);\n"
                                               "COPY t (n, s, d) FROM STDIN;\n"
                                               "1\tone\\ttab\t2024-02-29\n"
                                               "\\N\t\\N\t\\N\n"
                                               "3\tl\xC3\xA4ngs\\nline\t1999-12-31\n"
                                               "\\.\n");
    ASSERT_EQ(load.ExitCode, 0) << load.Stderr;
    // A clean load prints nothing at all, not even a notice.
    EXPECT_EQ(load.Stdout + load.Stderr, "");
    const std::vector<SqlRow> expected = {{"1", "one\ttab", "2024-02-29"},
                                          {std::nullopt, std::nullopt, std::nullopt},
                                          {"3", "l\xC3\xA4ngs\nline", "1999-12-31"}};
    // ORDER BY ctid returns the rows in physical order, which for a table that has just been
    // loaded is the load order.
    EXPECT_EQ(server->Query(database, "SELECT * FROM t ORDER BY ctid"), expected);

    // A failing statement stops the script with psql's message.
    const ProcessResult failed = server->RunFile(database, "-", "SELECT 1/0;\nSELECT 2;\n");
    // With ON_ERROR_STOP, psql exits with 3 when a statement of the script fails, and SELECT 2
    // never runs.
    EXPECT_EQ(failed.ExitCode, 3);
    EXPECT_NE(failed.Stderr.find("division by zero"), std::string::npos) << failed.Stderr;
    // Query throws when the statement fails, here because the table does not exist.
    EXPECT_THROW(server->Query(database, "SELECT * FROM missing"), std::runtime_error);
}

// ---------------------------------------------------------------------------
// /SQL end to end

// A table as PostgreSQL holds it after a load: each column's name and type,
// and the rows in load order as COPY prints them.
struct LoadedTable {
    // Columns holds one row per column, its name and its type as format_type writes it. Rows holds
    // the values as texts, with nullopt for null.
    std::vector<SqlRow> Columns;
    std::vector<SqlRow> Rows;
};

// EXPECT_EQ compares two loads with this operator, and PrintTo shows both of them on a mismatch.
bool operator==(const LoadedTable& a, const LoadedTable& b) {
    return a.Columns == b.Columns && a.Rows == b.Rows;
}

void PrintTo(const LoadedTable& table, std::ostream* out) {
    *out << ::testing::PrintToString(table.Columns) << " " << ::testing::PrintToString(table.Rows);
}

// Loads the script (a file, or "-" with the script as standard input) into
// a new database with psql -v ON_ERROR_STOP=1, which must say nothing, and
// reads the table back.
LoadedTable Load(PostgresServer& server, const std::string& script, const std::string& table,
                 const std::string& input = {}) {
    // A new database for every load, so ConvertAndLoad can load the same table name twice, once
    // from the file and once from standard input.
    const std::string database = server.CreateDatabase();
    const ProcessResult load = server.RunFile(database, script, input);
    EXPECT_EQ(load.ExitCode, 0) << load.Stderr;
    EXPECT_EQ(load.Stdout + load.Stderr, "");
    LoadedTable loaded;
    // After a failed load there is no table to query; the empty result makes the caller's
    // comparison fail as well.
    if (load.ExitCode != 0) return loaded;
    // The name is quoted as an identifier inside a string literal, so mixed case survives the
    // regclass cast; for example, vfp becomes '"vfp"'::regclass.
    const std::string name = "'\"" + table + "\"'::regclass";
    // format_type with atttypmod includes lengths and precisions, as in character varying(14) or
    // numeric(9,2); attnum > 0 leaves out the system columns.
    loaded.Columns = server.Query(database, "SELECT attname, format_type(atttypid, atttypmod) "
                                            "FROM pg_attribute WHERE attrelid = " +
                                                name + " AND attnum > 0 ORDER BY attnum");
    loaded.Rows = server.Query(database, "SELECT * FROM \"" + table + "\" ORDER BY ctid");
    return loaded;
}

// The table converted into a file and onto standard output: both load, the
// same, with the same warnings; returns the table loaded and the warnings.
LoadedTable ConvertAndLoad(PostgresServer& server, const TempDir& dir, const std::string& source,
                           const std::string& table, std::string* warnings = nullptr,
                           const std::vector<std::string>& switches = {"/SQL"}) {
    const Conversion toFile = Convert(source, dir.File(table + ".sql"), switches);
    EXPECT_EQ(toFile.Process.ExitCode, 0) << toFile.Process.Stdout << toFile.Process.Stderr;
    // The same switches are sent to standard output, which must give the same warnings and a
    // script that loads the same.
    const Conversion toStream = Convert(source, "-", switches);
    EXPECT_EQ(toStream.Process.ExitCode, 0) << toStream.Process.Stderr;
    EXPECT_EQ(toStream.Process.Stderr, toFile.Process.Stderr);
    if (warnings != nullptr) *warnings = toFile.Process.Stderr;
    const LoadedTable fromFile = Load(server, dir.File(table + ".sql"), table);
    // The stream version is loaded into another new database and must equal the file version,
    // columns and rows.
    EXPECT_EQ(Load(server, "-", table, toStream.Process.Stdout), fromFile);
    return fromFile;
}

// Shorthand for a null value in the expected rows.
const SqlValue Null = std::nullopt;

// Each table's /SQL output is loaded from a file and from standard input. The column types and the
// rows PostgreSQL then holds must match the table's fields.
TEST(Sql, EveryFieldTypeLoadsIntoItsColumnType) {
    PostgresServer* server = PostgresServer::Shared();
    if (server == nullptr) GTEST_SKIP() << PostgresServer::WhyNoShared();
    TempDir dir;
    struct Case {
        std::string Table;
        std::string Name;
        LoadedTable Expected;
    };
    // PostgreSQL prints the values in its own forms. AMOUNT, as numeric(9,2), prints 1250.50, and
    // logicals print as t and f. bytea prints as \x and the hex of the bytes that CSV gave in
    // base64. BIG, as numeric(21,0), holds 1E+20 as 100000000000000000000. REAL prints as
    // 0.3333333333333333, one digit more than the 15 that /CSV and /JSON write.
    const Case cases[] = {
        {VisualFoxProTable(dir),
         "vfp",
         {{{"ID", "integer"},
           {"NAME", "character varying(14)"},
           {"NICK", "character varying(8)"},
           {"AMOUNT", "numeric(9,2)"},
           {"RATE", "numeric(10,3)"},
           {"SINCE", "date"},
           {"STAMP", "timestamp without time zone"},
           {"OK", "boolean"},
           {"PRICE", "numeric(19,4)"},
           {"RATIO", "double precision"},
           {"NOTE", "text"},
           {"PIC", "bytea"},
           {"BLOB", "bytea"},
           {"RAW", "bytea"}},
          {{"1", "Smith, \"Jo\"", "Bo", "1250.50", "0.125", "2024-02-29", "2024-02-29 13:45:30",
            "t", "12.3456", "-2.5", "Line one,\r\n\"two\" \xC3\x98re  ", "\\x4749463839610001",
            "\\x00ff", "\\x010203"},
           {"2", "\xC3\x98re", "Ann Lee", Null, Null, Null, Null, Null, "0.0000", "0", Null, Null,
            Null, "\\x616263646566"}}}},
        {DBase7Table(dir),
         "dbase7",
         {{{"SEQ", "integer"},
           {"WHEN", "timestamp without time zone"},
           {"SIZE", "double precision"},
           {"DONE", "boolean"}},
          {{"5", "2024-02-29 13:45:30", "3.75", "f"}, {"6", Null, Null, Null}}}},
        {DBase4Table(dir),
         "dbase4",
         {{{"NAME", "character varying(10)"},
           {"SMALL", "integer"},
           {"COUNT", "integer"},
           {"REAL", "double precision"},
           {"BIG", "numeric(21,0)"},
           {"CLOCK", "time without time zone"},
           {"NOTE", "text"}},
          {{"Bl\xC3\xA5 b\xC3\xA6r", "65535", "70000", "0.1", "100000000000000000000", "07:30:05",
            "Caf\xC3\xA9 \"Bl\xC3\xA5\"\r\nline two,\ttab"},
           {"caf\xC3\xA9", "7", "0", "0.3333333333333333", "0", Null, "iVBORw0KGgoAAAAN"}}}},
    };
    for (const Case& c : cases) {
        // The table is loaded under the case's name, which /SQL takes from the file name here
        // because no /TABLE= is given.
        EXPECT_EQ(ConvertAndLoad(*server, dir, c.Table, c.Name), c.Expected) << c.Name;
    }
}

// Values COPY reads specially, and numbers that do not fit the type of
// their field: the column gets the type they need, with a warning.
TEST(Sql, ColumnsWidenForTheirNumbersAndTextsKeepTheirBytes) {
    PostgresServer* server = PostgresServer::Shared();
    if (server == nullptr) GTEST_SKIP() << PostgresServer::WhyNoShared();
    TempDir dir;
    // TEXT holds a tab, a backslash, a NUL (the explicit length 8 keeps the string from stopping
    // at it) and "\.", which in COPY data alone on a line would end the data. WIDE is N 5,2 but
    // holds 99999 and 0.125. COUNT is N 4 but holds 1E12. SMALL holds values that fit.
    const std::string table = TableBuilder(0x03)
                                  .Field("TEXT", 'C', 24)
                                  .Field("WIDE", 'N', 5, 2)
                                  .Field("COUNT", 'N', 4)
                                  .Field("SMALL", 'N', 3)
                                  .Row({"tab\there back\\slash", "99999", "1E12", "  7"})
                                  .Row({std::string("nul\0here", 8), "0.125", "  12", "-12"})
                                  .Row({"\\.", " -1.5", "", ""})
                                  .Write(dir.Path(), "edge.dbf");
    std::string warnings;
    // WIDE needs 5 integer digits for 99999 and 3 decimals for 0.125, so 5 + 3 gives numeric(8,3).
    // COUNT needs bigint because 1000000000000 exceeds integer's 2147483647. Empty numbers load as
    // null, and the NUL becomes the replacement character that the warning names.
    const LoadedTable expected{{{"TEXT", "character varying(24)"},
                                {"WIDE", "numeric(8,3)"},
                                {"COUNT", "bigint"},
                                {"SMALL", "integer"}},
                               {{"tab\there back\\slash", "99999.000", "1000000000000", "7"},
                                {"nul\xEF\xBF\xBDhere", "0.125", "12", "-12"},
                                {"\\.", "-1.500", Null, Null}}};
    EXPECT_EQ(ConvertAndLoad(*server, dir, table, "edge", &warnings), expected);
    // One warning per widened column, in column order, then one count of the texts that held NUL.
    EXPECT_EQ(warnings,
              "ostrane: warning: column \"WIDE\" holds values that numeric(5,2) cannot: it was "
              "created as numeric(8,3)\n"
              "ostrane: warning: column \"COUNT\" holds values that integer cannot: it was created "
              "as bigint\n"
              "ostrane: warning: 1 text held NUL characters, which PostgreSQL cannot store; each "
              "was written as U+FFFD\n");
}

// The script as it is written, into a file and onto standard output, under
// a table name of the user's; a load that fails leaves no table.
TEST(Sql, ScriptBytesAndAFailedLoad) {
    TempDir dir;
    // A table of one row with the fields NAME, AGE and OK, whose expected script is spelled out
    // below.
    const std::string table = SmithTable(dir);
    // The script sets UTF8 as the client encoding and runs in one transaction. The quotes inside
    // the /TABLE= name are doubled in the quoted identifier.
    const std::string head = "SET client_encoding = 'UTF8';\n"
                             "BEGIN;\n"
                             "CREATE TABLE \"my \"\"t\"\"\" (\n"
                             "    \"NAME\" varchar(10),\n";
    const std::string rows = "    \"OK\" boolean\n"
                             ");\n"
                             "COPY \"my \"\"t\"\"\" (\"NAME\", \"AGE\", \"OK\") FROM STDIN;\n"
                             "Smith\t42\tt\n"
                             "\\.\n";
    const Conversion toFile = Convert(table, dir.File("smith.sql"), {"/SQL", "/TABLE=my \"t\""});
    EXPECT_EQ(toFile.Process.ExitCode, 0);
    // In the file, AGE is declared integer on a line that ends in spaces.
    EXPECT_EQ(toFile.Target, head + "    \"AGE\" integer,           \n" + rows + "COMMIT;\n");
    // What shapes the lines changes nothing here.
    EXPECT_EQ(Convert(table, dir.File("shaped.sql"),
                      {"/H", "/F", "/FIXED", "/DELIMITER=;", "/QUALIFIER=\\34",
                       "/RECORDSEPARATOR=CR", "/TRIM", "/SQL", "/TABLE=my \"t\""})
                  .Target,
              toFile.Target);
    // Switches are read in lower case and in any order. On standard output, AGE is first created
    // as numeric, and an ALTER COLUMN to integer follows the data before COMMIT.
    const Conversion toStream = Convert(table, "-", {"/table=my \"t\"", "/sql"});
    EXPECT_EQ(toStream.Process.Stdout, head + "    \"AGE\" numeric,\n" + rows +
                                           "ALTER TABLE \"my \"\"t\"\"\"\n"
                                           "    ALTER COLUMN \"AGE\" TYPE integer;\n"
                                           "COMMIT;\n");

    // The byte checks above need no server, so they run even when it is absent.
    PostgresServer* server = PostgresServer::Shared();
    if (server == nullptr) GTEST_SKIP() << PostgresServer::WhyNoShared();
    std::string broken = toFile.Target;
    // The 4 characters of tab, 42, tab are replaced, so COPY meets a text in the integer column.
    broken.replace(broken.find("\t42\t"), 4, "\tforty-two\t");
    const std::string database = server->CreateDatabase();
    const ProcessResult load = server->RunFile(database, "-", broken);
    EXPECT_EQ(load.ExitCode, 3);
    EXPECT_NE(load.Stderr.find("invalid input syntax for type integer: \"forty-two\""),
              std::string::npos)
        << load.Stderr;
    // The failed COPY aborts the transaction that BEGIN opened, so the CREATE TABLE is undone and
    // no table named my "t" remains.
    EXPECT_EQ(server->Query(database, "SELECT count(*) FROM pg_class WHERE relname = 'my \"t\"'"),
              std::vector<SqlRow>{{"0"}});
}

// ---------------------------------------------------------------------------
// Every real table

// Compares what PostgreSQL holds with the /JSON values, column by column:
// numbers as numbers, bytes by their bytes, everything else as the same
// JSON value.
constexpr char CompareProgram[] = R"PY(
import base64, json, os, sys
from decimal import Decimal

# Each table i of the folder: i.name (its path), i.jsonl (its /JSON output),
# i.rows (the rows loaded from its /SQL output, one row_to_json per line, in
# load order), i.types (column name TAB type, in column order).  Prints each
# difference and the count of each column type; exits 1 on a difference.

def significant(value, digits):
    if value == 0:
        return value
    return value.quantize(Decimal(1).scaleb(value.adjusted() - digits + 1)).normalize()

def same_number(ours, theirs):
    # /JSON writes doubles with 15 significant digits, rounded from the
    # double's exact value (or from its shortest digits).
    ours, theirs = Decimal(str(ours)), Decimal(str(theirs))
    if ours == theirs:
        return True
    exact = Decimal(float(theirs))
    return ours.normalize() in (significant(theirs, 15), significant(exact, 15))

def same_bytes(ours, theirs):
    return base64.b64decode(ours) == bytes.fromhex(theirs[2:])

def same_text(ours, theirs):
    # PostgreSQL's texts cannot hold NUL: /SQL writes U+FFFD instead.
    return ours == theirs or (isinstance(ours, str) and ours.replace('\0', '\ufffd') == theirs)

COMPARE = [('integer', same_number), ('bigint', same_number), ('numeric', same_number),
           ('double precision', same_number), ('bytea', same_bytes)]

def kind(sql_type):
    for name in ('integer', 'bigint', 'numeric', 'double precision', 'date', 'timestamp',
                 'time', 'boolean', 'character varying', 'text', 'bytea'):
        if sql_type.startswith(name):
            return name
    return sql_type

def comparer(sql_type):
    for name, compare in COMPARE:
        if sql_type.startswith(name):
            return compare
    return same_text

def pairs(line):
    return json.loads(line, object_pairs_hook=list, parse_float=Decimal, parse_int=Decimal)

failures, counts = [], {}
folder = sys.argv[1]
names = sorted({name.split('.')[0] for name in os.listdir(folder) if name.endswith('.types')}, key=int)
for table in names:
    path = lambda extension: os.path.join(folder, table + extension)
    label = open(path('.name')).read() if os.path.exists(path('.name')) else table
    types = [line.split('\t') for line in open(path('.types'), encoding='utf-8').read().splitlines()]
    for _, sql_type in types:
        counts[kind(sql_type)] = counts.get(kind(sql_type), 0) + 1
    ours = open(path('.jsonl'), encoding='utf-8').read().splitlines()
    theirs = open(path('.rows'), encoding='utf-8').read().splitlines()
    if len(ours) != len(theirs):
        failures.append('%s: %d records in /JSON, %d rows loaded' % (label, len(ours), len(theirs)))
        continue
    for number, (our_line, their_line) in enumerate(zip(ours, theirs), 1):
        our_row, their_row = pairs(our_line), pairs(their_line)
        if [k for k, _ in our_row] != [name for name, _ in types] or len(their_row) != len(types):
            failures.append('%s record %d: columns %s, loaded %s' %
                            (label, number, [k for k, _ in our_row], [n for n, _ in types]))
            break
        for (name, sql_type), (_, our), (_, their) in zip(types, our_row, their_row):
            if our is None or their is None:
                same = our is None and their is None
            else:
                same = comparer(sql_type)(our, their)
            if not same:
                failures.append('%s record %d column %s (%s): /JSON %r, loaded %r' %
                                (label, number, name, sql_type, our, their))
        if len(failures) > 50:
            break
for failure in failures[:50]:
    print(failure)
print('column types: ' + ', '.join('%s %d' % item for item in sorted(counts.items())))
sys.exit(1 if failures else 0)
)PY";

bool HasPython() {
    // command -v exits 0 only when python3 is found on the PATH.
    return RunProcess({"sh", "-c", "command -v python3"}).ExitCode == 0;
}

class CorpusInPostgres : public ::testing::TestWithParam<CorpusPart> {
protected:
    // GTEST_SKIP in SetUp skips the test body; a test needs its corpus, python3 and the shared
    // server.
    void SetUp() override {
        if (GetParam().Missing) GTEST_SKIP() << "no corpus at " << GetParam().Corpus;
        if (!HasPython()) GTEST_SKIP() << "no python3";
        if (PostgresServer::Shared() == nullptr) GTEST_SKIP() << PostgresServer::WhyNoShared();
    }
};

// Every table that /JSON converts loads from its /SQL output with
// ON_ERROR_STOP, and SELECT gives back the /JSON values.  Prints the column
// types made and how many tables needed a number column wider than its
// field.
TEST_P(CorpusInPostgres, TablesLoadWithTheirJsonValues) {
    const CorpusPart& part = GetParam();
    PostgresServer& server = *PostgresServer::Shared();
    // One database serves the whole part: every table is loaded as t and dropped before the next
    // one.
    const std::string database = server.CreateDatabase();
    TempDir dir;
    // Counts the tables whose /SQL output warned that a column was created wider than its field.
    int widened = 0;
    for (std::size_t i = 0; i < part.Tables.size(); ++i) {
        const std::string table = part.Corpus + "/" + part.Tables[i];
        const std::string base = dir.File(std::to_string(i));
        const Conversion json = Convert(table, base + ".jsonl", {"/JSON"});
        const Conversion sql = Convert(table, base + ".sql", {"/SQL", "/TABLE=t"});
        // /SQL must fail exactly when /JSON fails; a table that fails either way is left out of
        // the comparison.
        EXPECT_EQ(sql.Process.ExitCode, json.Process.ExitCode) << table << sql.Process.Stdout;
        if (json.Process.ExitCode != 0 || sql.Process.ExitCode != 0) continue;
        if (sql.Process.Stderr.find("holds values that") != std::string::npos) ++widened;
        const ProcessResult load = server.RunFile(database, base + ".sql");
        EXPECT_EQ(load.ExitCode, 0) << table << ": " << load.Stderr;
        EXPECT_EQ(load.Stderr, "") << table;
        if (load.ExitCode != 0) continue;
        // -At prints unaligned rows without headers, so each line is one JSON object, in load
        // order like the lines of the .jsonl file.
        const ProcessResult rows =
            server.Psql(database, {"-At", "-c", "SELECT row_to_json(t) FROM t ORDER BY ctid"});
        EXPECT_EQ(rows.ExitCode, 0) << rows.Stderr;
        std::string types;
        for (const SqlRow& column :
             server.Query(database, "SELECT attname, format_type(atttypid, atttypmod) FROM "
                                    "pg_attribute WHERE attrelid = 't'::regclass AND attnum > 0 "
                                    "ORDER BY attnum"))
            types += *column[0] + "\t" + *column[1] + "\n";
        // The files for this index sit beside its .jsonl. Only tables that loaded get a .types
        // file, and CompareProgram reads only the indexes that have one.
        WriteFileBytes(base + ".name", table);
        WriteFileBytes(base + ".rows", rows.Stdout);
        WriteFileBytes(base + ".types", types);
        // If the drop failed, the next CREATE TABLE t would fail too, so the test stops here.
        ASSERT_EQ(server.Psql(database, {"-c", "DROP TABLE t"}).ExitCode, 0);
    }
    ProcessOptions options;
    options.TimeoutSeconds = 120;
    // CompareProgram reads all the numbers as Decimal and allows the 15 significant digits that
    // /JSON writes. For example, a loaded 0.3333333333333333 rounds to 0.333333333333333, which
    // equals the /JSON value. bytea is compared by its bytes against the base64 of /JSON, and NUL
    // in /JSON may match the replacement character in PostgreSQL.
    const ProcessResult check =
        RunProcess({"python3", dir.Write("compare.py", CompareProgram), dir.Path()}, options);
    EXPECT_EQ(check.ExitCode, 0) << check.Stdout << check.Stderr;
    // The summary of column types and the count of widened tables go to the log whether the test
    // passes or not.
    std::cout << "[ sql      ] " << part.Name << ": " << check.Stdout
              << "[ sql      ] tables with a column wider than its field: " << widened << "\n";
}

INSTANTIATE_TEST_SUITE_P(Real, CorpusInPostgres, ::testing::ValuesIn(AllCorpusParts()),
                         CorpusPartName);

} // namespace
} // namespace ostrane::test
