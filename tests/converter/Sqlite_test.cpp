// /SQLITE end to end: the typed table read back through SQLite itself, a
// database that keeps what it held when a run fails, and every real table
// of the corpora equal to its /JSON output value by value.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/Conversion.h"
#include "support/Corpus.h"
#include "support/Process.h"
#include "support/TableBuilder.h"

namespace ostrane::test {
namespace {

namespace fs = std::filesystem;

// One row as SQLite gives it back: each value as type letter and text
// (I integer, R real, T text, B blob as hex, N null).
using Row = std::vector<std::string>;

// Writes two lowercase hex digits per byte, high nibble first: the byte 0x47 gives 4 from 0x47 >>
// 4 and 7 from 0x47 & 15, so "47". The PIC blob is compared in this form.
std::string HexOf(const void* data, int size) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < size; ++i) hex += {Digits[bytes[i] >> 4], Digits[bytes[i] & 15]};
    return hex;
}

// Reduces one result column to a type letter plus its value as text, so a whole row can be
// compared as strings and a wrong storage class shows up as a wrong letter.
std::string CellOf(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return "I" + std::to_string(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: {
        char text[32];
        // %.17g prints enough digits to tell any two doubles apart. The currency value 12.3456
        // therefore comes back as R12.345599999999999, which is the nearest double, and not a
        // rounded 12.3456.
        std::snprintf(text, sizeof text, "R%.17g", sqlite3_column_double(statement, column));
        return text;
    }
    // The text is fetched before its byte count, so the length describes that text. Passing the
    // length keeps every byte, including the \r\n of the memo.
    case SQLITE_TEXT:
        return "T" +
               std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                           std::size_t(sqlite3_column_bytes(statement, column)));
    case SQLITE_BLOB:
        return "B" + HexOf(sqlite3_column_blob(statement, column),
                           sqlite3_column_bytes(statement, column));
    // SQLITE_NULL is the only type code left at this point.
    default: return "N";
    }
}

// The rows of a query, the first row being the column names.
std::vector<Row> Query(const std::string& database, const std::string& sql) {
    // Uses EXPECT rather than ASSERT because gtest allows ASSERT_* only in functions that return
    // void. The database is opened read-only so that a query cannot change a file the tests
    // compare byte for byte.
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(raw);
        return {};
    }
    // Declared after db, so the statement is finalized before the connection is closed.
    // sqlite3_close refuses while statements are still open.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
    // Row 0 is reserved for column names, so a query with no result rows still returns its header.
    std::vector<Row> rows(1);
    for (int c = 0; c < sqlite3_column_count(statement); ++c)
        rows[0].push_back(sqlite3_column_name(statement, c));
    while (sqlite3_step(statement) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c)
            row.push_back(CellOf(statement, c));
        rows.push_back(row);
    }
    return rows;
}

// 2024-02-29 13:45:30 as Visual FoxPro stores it.
constexpr std::uint32_t JulianDay = 2460370;
// 13 h × 3,600,000 + 45 min × 60,000 + 30 s × 1,000 = 49,530,000 ms after midnight. This is the
// time part that follows JulianDay in a T field.
constexpr std::uint32_t Milliseconds = 49530000;

// Builds a table with one field of each type, plus a memo file beside it under the same stem. Its
// rows refer to memo blocks 8 and 9 by number. It returns the table's path.
std::string EveryTypeTable(const TempDir& dir) {
    MemoBuilder(MemoBuilder::Layout::FoxPro, 64)
        .LengthBlock(8, "Line one\r\n\"two\"")
        .LengthBlock(9, std::string("GIF89a\0\x01", 8))
        .Write(dir.Path(), "every.fpt");
    // Row 1 fills every field. Row 2 is blank or zero throughout, with "?" for the logical and its
    // _NullFlags byte set. Row 3 is deleted and must not reach any output.
    return TableBuilder(0x30)
        .LanguageDriver(0x03)
        .Field("ID", 'I', 4)
        .Field("NAME", 'C', 8)
        .Field("NAME", 'N', 9, 2) // a repeated name
        .FieldFlags(0x02)
        .Field("BIG", 'N', 12)
        .Field("SINCE", 'D', 8)
        .Field("STAMP", 'T', 8)
        .Field("OK", 'L', 1)
        .Field("PRICE", 'Y', 8)
        .Field("RATIO", 'B', 8)
        .Field("NOTE", 'M', 4)
        .Field("PIC", 'G', 4)
        .Field("_NullFlags", '0', 1)
        .Row({Le32(1), "O'\xD8re  ", "  1250.50", "123456789012", "20240229",
              Le32(JulianDay) + Le32(0), "T", Le64(123456), LeDouble(-2.5), Le32(8), Le32(9),
              std::string(1, '\0')})
        .Row({Le32(2), "        ", "         ", "            ", "        ",
              Le32(JulianDay) + Le32(Milliseconds), "?", Le64(0), LeDouble(0), Le32(0), Le32(0),
              "\x02"})
        .DeletedRow({Le32(3), "gone", "", "", "", std::string(8, '\0'), "", Le64(0), LeDouble(0),
                     Le32(0), Le32(0), std::string(1, '\0')})
        .Write(dir.Path(), "every.dbf");
}

// Expects the table to be named after the file stem "every". The repeated NAME becomes NAME_2 and
// is reported once on stderr.
TEST(Sqlite, EveryTypeReadsBackTypedThroughSqlite) {
    TempDir dir;
    const std::string table = EveryTypeTable(dir);
    const std::string database = dir.File("out.db");
    const Conversion run = Convert(table, database, {"/SQLITE"});
    ASSERT_EQ(run.Process.ExitCode, 0) << run.Process.Stdout;
    EXPECT_EQ(run.Process.Stderr,
              "ostrane: warning: field names repeat or are empty, so the columns were named "
              "uniquely: \"NAME\" as \"NAME_2\"\n");
    // Row [1][0] is the first stored CREATE statement. It carries the T prefix because
    // sqlite_master stores it as text.
    EXPECT_EQ(Query(database, "SELECT sql FROM sqlite_master")[1][0],
              "TCREATE TABLE \"every\" (\"ID\" INTEGER, \"NAME\" TEXT, \"NAME_2\" REAL, \"BIG\" "
              "INTEGER, \"SINCE\" TEXT, \"STAMP\" TEXT, \"OK\" INTEGER, \"PRICE\" REAL, \"RATIO\" "
              "REAL, \"NOTE\" TEXT, \"PIC\" BLOB)");
    // In row 1, the stored byte 0xD8 comes back as two UTF-8 bytes, "T" becomes 1, and 123456 in
    // the currency field becomes 12.3456. Blank fields in row 2 read as NULL, but the zero PRICE
    // and RATIO stay 0. The deleted row 3 is absent.
    const std::vector<Row> rows = Query(database, "SELECT * FROM every");
    const std::vector<Row> expected = {
        {"ID", "NAME", "NAME_2", "BIG", "SINCE", "STAMP", "OK", "PRICE", "RATIO", "NOTE", "PIC"},
        {"I1", "TO'\xC3\x98re", "R1250.5", "I123456789012", "T2024-02-29", "T2024-02-29 00:00:00",
         "I1", "R12.345599999999999", "R-2.5", "TLine one\r\n\"two\"",
         "B474946383961"
         "0001"},
        {"I2", "N", "N", "N", "N", "T2024-02-29 13:45:30", "N", "R0", "R0", "N", "N"},
    };
    EXPECT_EQ(rows, expected);
}

// A first run creates table "first". Every refused run afterwards must leave the file
// byte-identical to that snapshot.
TEST(Sqlite, ATableJoinsAnExistingDatabaseAndNeverReplacesOne) {
    TempDir dir;
    const std::string table = EveryTypeTable(dir);
    const std::string database = dir.File("shop.db");
    ASSERT_EQ(Convert(table, database, {"/SQLITE", "/TABLE=first"}).Process.ExitCode, 0);
    const std::string before = ReadFileBytes(database);

    struct Case {
        std::vector<std::string> Switches;
        std::string Error;
    };
    // SQLite table names ignore case, so FIRST collides with first. In the filter case, the first
    // record passes and the second record, with a blank SINCE, makes the run fail. The first
    // record's row must not be kept either.
    const Case refused[] = {
        {{"/SQLITE", "/TABLE=FIRST"}, "ESQLiteError: table \"FIRST\" already exists\n"},
        // A record that fails half way leaves none of the table.
        {{"/SQLITE", "/TABLE=second", "/FILTER=YEAR([SINCE]) > 2000"}, ""},
    };
    for (const Case& c : refused) {
        const Conversion run = Convert(table, database, c.Switches);
        // Switches[1] is the /TABLE switch, which tells the cases apart in failure output.
        EXPECT_EQ(run.Process.ExitCode, 1) << c.Switches[1];
        if (!c.Error.empty()) {
            EXPECT_EQ(run.Process.Stdout, c.Error);
        }
        EXPECT_EQ(ReadFileBytes(database), before) << c.Switches[1];
    }
    // Converting "second" without the filter succeeds, so neither refused attempt left that name
    // behind.
    ASSERT_EQ(Convert(table, database, {"/SQLITE", "/TABLE=second"}).Process.ExitCode, 0);
    EXPECT_EQ(Query(database, "SELECT name FROM sqlite_master ORDER BY name"),
              (std::vector<Row>{{"name"}, {"Tfirst"}, {"Tsecond"}}));
}

// Three refusals: a run that fails on a new file, a target of "-" (standard output), and a target
// that is an existing text file.
TEST(Sqlite, NoDatabaseAppearsWhenTheRunFailsOrTheTargetIsNoFile) {
    TempDir dir;
    const std::string table = EveryTypeTable(dir);
    const Conversion failed =
        Convert(table, dir.File("new.db"), {"/SQLITE", "/FILTER=YEAR([SINCE]) > 2000"});
    EXPECT_EQ(failed.Process.ExitCode, 1);
    EXPECT_FALSE(failed.TargetExists);
    // No leftover entry whose name contains ".new.db" may remain beside the target.
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".new.db"), std::string::npos);

    const Conversion streamed = Convert(table, "-", {"/SQLITE"});
    EXPECT_EQ(streamed.Process.ExitCode, 1);
    EXPECT_EQ(streamed.Process.Stdout, "");
    EXPECT_NE(streamed.Process.Stderr.find("ESQLiteError: -: an SQLite database must be a file"),
              std::string::npos);

    const std::string text = dir.Write("notes.txt", "not a database\n");
    const Conversion notDatabase = Convert(table, text, {"/SQLITE"});
    EXPECT_EQ(notDatabase.Process.ExitCode, 1);
    // The text file must keep its content; being refused is not enough.
    EXPECT_EQ(ReadFileBytes(text), "not a database\n");
}

// A folder of tables goes into one database, a table per source named by
// its path; a second run adds nothing and changes nothing.
TEST(Sqlite, AFolderOfTablesFillsOneDatabase) {
    // The upper-case extension in y.DBF and the HTML saved as junk.dbf check that sources are
    // recognised by content. The out folder does not exist before the run.
    TempDir dir;
    fs::create_directories(dir.File("a/sub"));
    TableBuilder(0x03).Field("NAME", 'C', 8).Row({"x1"}).Row({"x2"}).Write(dir.File("a"), "x.dbf");
    TableBuilder(0x03).Field("NAME", 'C', 8).Row({"y1"}).Write(dir.File("a/sub"), "y.DBF");
    dir.Write("a/junk.dbf", "<html>no table</html>");
    const std::string database = dir.File("out/all.db");
    // Builds the argument list as sources, then the database, then the switches, running two jobs
    // into the one database.
    const auto run = [&](const std::vector<std::string>& files) {
        std::vector<std::string> argv{OSTRANE_BINARY};
        argv.insert(argv.end(), files.begin(), files.end());
        argv.push_back("/SQLITE");
        argv.push_back("/JOBS=2");
        return RunProcess(argv);
    };
    const ProcessResult first = run({dir.File("a"), database});
    EXPECT_EQ(first.ExitCode, 0) << first.Stderr;
    // Each table is named after its path relative to "a", with the extension dropped and "/"
    // turned into "_", so sub/y.DBF becomes sub_y. junk.dbf yields no table.
    EXPECT_EQ(Query(database, "SELECT name FROM sqlite_master ORDER BY name"),
              (std::vector<Row>{{"name"}, {"Tsub_y"}, {"Tx"}}));
    EXPECT_EQ(Query(database, "SELECT * FROM x"), (std::vector<Row>{{"NAME"}, {"Tx1"}, {"Tx2"}}));
    // The manifest lives beside the database and records both the converted source and the skipped
    // one.
    const std::string manifest = ReadFileBytes(database + ".manifest.jsonl");
    EXPECT_NE(manifest.find(R"("target":"sub_y","status":"converted")"), std::string::npos);
    EXPECT_NE(manifest.find(R"("status":"skipped")"), std::string::npos);

    const std::string before = ReadFileBytes(database);
    // Naming the two sources directly still targets the same table names. The run fails on x and
    // the database stays unchanged.
    const ProcessResult again = run({dir.File("a/x.dbf"), dir.File("a/sub/y.DBF"), database});
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_NE(again.Stderr.find("ESQLiteError: table \"x\" already exists"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(database), before);
}

// ---------------------------------------------------------------------------
// Every real table

// Each table's /SQLITE table holds what its /JSON lines hold: the same
// column names, rows and values (numbers as numbers, logicals as 1 and 0,
// date-times with a blank for the T, binary values as the bytes the base64
// stands for, null as NULL).
constexpr char CompareProgram[] = R"PY(
import base64, json, math, sqlite3, sys
folder, count = sys.argv[1], int(sys.argv[2])
db = sqlite3.connect(folder + '/all.db')
db.text_factory = lambda b: b.decode('utf-8')
failures = []

def same(j, s):
    if j is None or s is None:
        return j is None and s is None
    if isinstance(j, bool):
        return s == (1 if j else 0)
    if isinstance(j, (int, float)):
        return isinstance(s, (int, float)) and math.isclose(j, s, rel_tol=1e-13, abs_tol=1e-300)
    if isinstance(s, bytes):
        return base64.b64decode(j) == s
    if j == s:
        return True
    return len(j) == 19 and j[10] == 'T' and j[:10] + ' ' + j[11:] == s

for i in range(count):
    try:
        with open('%s/%d.jsonl' % (folder, i), encoding='utf-8') as f:
            objects = [json.loads(line) for line in f]
    except FileNotFoundError:
        continue
    cursor = db.execute('SELECT * FROM "t%d"' % i)
    names = [d[0] for d in cursor.description]
    rows = cursor.fetchall()
    if len(rows) != len(objects):
        failures.append('%d: %d rows, %d objects' % (i, len(rows), len(objects)))
        continue
    for number, (row, obj) in enumerate(zip(rows, objects)):
        if list(obj.keys()) != names:
            failures.append('%d: columns %r, keys %r' % (i, names, list(obj.keys())))
            break
        bad = [n for n, v in zip(names, row) if not same(obj[n], v)]
        if bad:
            failures.append('%d:%d: %s: json %r, sqlite %r' % (
                i, number + 1, bad[0], obj[bad[0]], row[names.index(bad[0])]))
            break
print('\n'.join(failures[:30]))
sys.exit(1 if failures else 0)
)PY";

class SqliteCorpus : public PythonCorpusTest {};

// Each table i is converted twice: to i.jsonl, and into the shared all.db as table t<i>.
// CompareProgram finds them by exactly these names.
TEST_P(SqliteCorpus, EveryTableLoadsWithTheValuesOfItsJson) {
    const CorpusPart& part = GetParam();
    TempDir dir;
    for (std::size_t i = 0; i < part.Tables.size(); ++i) {
        const std::string table = part.Corpus + "/" + part.Tables[i];
        const std::string number = std::to_string(i);
        const Conversion json = Convert(table, dir.File(number + ".jsonl"), {"/JSON"});
        const Conversion sqlite =
            Convert(table, dir.File("all.db"), {"/SQLITE", "/TABLE=t" + number});
        // A table that /JSON cannot convert whole fails /SQLITE alike; one
        // without fields has nothing SQLite can hold.
        const bool noFields = sqlite.Process.Stdout.find("no field to write") != std::string::npos;
        if (noFields) {
            // With no fields, the JSON holds nothing but {} lines. Removing the .jsonl file makes
            // the script skip index i through its FileNotFoundError branch.
            EXPECT_EQ(json.Target.find_first_not_of("{}\n"), std::string::npos) << table;
            fs::remove(dir.File(number + ".jsonl"));
        } else {
            EXPECT_EQ(sqlite.Process.ExitCode, json.Process.ExitCode)
                << table << sqlite.Process.Stdout;
        }
        // A nonzero signal means the process was killed, for example by a crash, which equal exit
        // codes would not reveal.
        EXPECT_EQ(sqlite.Process.Signal, 0) << table;
    }
    ProcessOptions options;
    options.TimeoutSeconds = 120;
    // The script receives the folder and the table count. It prints at most 30 mismatches on
    // stdout and exits 1 if there is any.
    const ProcessResult check = RunProcess({"python3", dir.Write("compare.py", CompareProgram),
                                            dir.Path(), std::to_string(part.Tables.size())},
                                           options);
    EXPECT_EQ(check.ExitCode, 0) << check.Stdout << check.Stderr;
}

// Creates one test instance per corpus part, named by CorpusPartName.
INSTANTIATE_TEST_SUITE_P(Real, SqliteCorpus, ::testing::ValuesIn(AllCorpusParts()), CorpusPartName);

} // namespace
} // namespace ostrane::test
