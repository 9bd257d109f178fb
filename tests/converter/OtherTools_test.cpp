// Output for other tools end to end: /TRIM, /CSV and /JSON on tables that
// hold every field type, under the C locale and a "," locale, read back by
// real CSV and JSON readers, and /JSON over every table of the corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/Conversion.h"
#include "support/Corpus.h"
#include "support/Process.h"
#include "support/TableBuilder.h"
#include "support/TypedTables.h"

namespace ostrane::test {
namespace {

namespace fs = std::filesystem;

// Prefix of every warning line the converter writes to standard error; the expected warning texts
// in these tests begin with it.
constexpr char Warning[] = "ostrane: warning: ";

// Header line that /CSV writes for the Visual FoxPro table, with every field name in table order;
// the cases add the CR LF that ends it.
const std::string VfpHeader =
    "ID,NAME,NICK,AMOUNT,RATE,SINCE,STAMP,OK,PRICE,RATIO,NOTE,PIC,BLOB,RAW";
// Record 1 of the Visual FoxPro table as CSV, without its line end (its memo
// text holds one).
const std::string VfpCsv1 =
    "1,\"Smith, \"\"Jo\"\"\",Bo,1250.5,0.125,2024-02-29,2024-02-29 13:45:30,true,12.3456,-2.5,"
    "\"Line one,\r\n\"\"two\"\" \xC3\x98re  \",R0lGODlhAAE=,AP8=,AQID";
// Record 2 as CSV, where no field needs quoting. The fields that VfpJson2 gives as null are empty
// here, while PRICE and RATIO are written as 0, so in CSV an empty field is the only sign of a
// null.
const std::string VfpCsv2 = "2,\xC3\x98re,Ann Lee,,,,,,0,0,,,,YWJjZGVm";
// Record 1 as one JSON object. Numbers and true stay unquoted, and the date-time has a T between
// date and time where CSV has a space. The quotes and the CR LF of the memo are escaped, and the
// binary fields are the same base64 texts as in CSV. The non-ASCII bytes are written outside the
// raw strings so that their hex escapes take effect.
const std::string VfpJson1 =
    R"({"ID":1,"NAME":"Smith, \"Jo\"","NICK":"Bo","AMOUNT":1250.5,"RATE":0.125,)"
    R"("SINCE":"2024-02-29","STAMP":"2024-02-29T13:45:30","OK":true,"PRICE":12.3456,)"
    R"("RATIO":-2.5,"NOTE":"Line one,\r\n\"two\" )"
    "\xC3\x98"
    R"(re  ","PIC":"R0lGODlhAAE=",)"
    R"("BLOB":"AP8=","RAW":"AQID"})";
// Record 2 as JSON: each field that is empty in VfpCsv2 is null here, and PRICE and RATIO are the
// number 0.
const std::string VfpJson2 =
    R"({"ID":2,"NAME":")"
    "\xC3\x98"
    R"(re","NICK":"Ann Lee","AMOUNT":null,"RATE":null,)"
    R"("SINCE":null,"STAMP":null,"OK":null,"PRICE":0,"RATIO":0,"NOTE":null,"PIC":null,)"
    R"("BLOB":null,"RAW":"YWJjZGVm"})";

// The target's bytes, or standard output for "-".
std::string Output(const Conversion& run, const std::string& target) {
    // For "-" the converter writes to standard output and to no file, so the captured stdout is
    // compared; for any other target, run.Target is compared.
    return target == "-" ? run.Process.Stdout : run.Target;
}

// Each case converts one of three built tables with its switches and compares the exact output
// bytes, the standard error and the exit code. Cases whose target is "-" also check that no file
// of that name appears in dir.
TEST(OtherTools, EveryFieldTypeUnderEachSwitch) {
    TempDir dir;
    // The three tables are written into dir and live as long as it does; together they hold the
    // field types the cases below cover.
    const std::string vfp = VisualFoxProTable(dir);
    const std::string dbase7 = DBase7Table(dir);
    const std::string dbase4 = DBase4Table(dir);
    // The one warning expected from the dBASE IV table: one of its texts is not UTF-8 and no code
    // page decodes it. Every dBASE IV case expects this warning, /CODEPAGE=NONE included, except
    // the last one, where /CODEPAGE=1252 names the code page and standard error stays empty.
    const std::string readAs1252 =
        std::string(Warning) +
        "1 text is not valid UTF-8 and no code page decodes them; each byte was read as "
        "windows-1252 (81 8D 8F 90 9D as the control characters of that number). Name the code "
        "page with /CODEPAGE=, for example /CODEPAGE=1251\n";
    // One conversion: the table, its switches, the exact expected output, the expected standard
    // error (empty unless given) and the target, which is a file name inside dir or "-" for
    // standard output.
    struct Case {
        std::string Table;
        std::vector<std::string> Switches;
        std::string Output;
        std::string Stderr = "";
        std::string Target = "out.txt";
    };
    // Plain /CSV ends every line, the header included, with CR LF and doubles the quotes inside a
    // quoted field. /JSON ends each object with LF and ignores /H, /F, /FIXED, /DELIMITER,
    // /QUALIFIER and /RECORDSEPARATOR. With /CSV, /DELIMITER=; and /RECORDSEPARATOR=LF replace the
    // comma and CR LF. /QUALIFIER=\39 quotes with an apostrophe, so inner double quotes stay
    // single, and /QUALIFIER=\0 writes no quotes at all. /TRIM drops the trailing spaces of NAME
    // and NICK before quoting and fixed-width padding, but the memo NOTE keeps its spaces.
    const Case cases[] = {
        {vfp, {"/CSV"}, VfpHeader + "\r\n" + VfpCsv1 + "\r\n" + VfpCsv2 + "\r\n"},
        {vfp, {"/JSON"}, VfpJson1 + "\n" + VfpJson2 + "\n"},
        {vfp, {"/JSON"}, VfpJson1 + "\n" + VfpJson2 + "\n", "", "-"},
        // What /JSON leaves to others does not change it.
        {vfp,
         {"/H", "/F", "/FIXED", "/DELIMITER=;", "/QUALIFIER=\\39", "/RECORDSEPARATOR=CR", "/JSON"},
         VfpJson1 + "\n" + VfpJson2 + "\n"},
        {vfp,
         {"/JSON", "/FIELDS=note;name", "/FILTER=[ID] = 2"},
         "{\"NAME\":\"\xC3\x98re\",\"NOTE\":null}\n",
         "",
         "-"},
        // Switches given with /CSV change its parts, wherever they stand.
        {vfp,
         {"/FIELDS=id;name;nick;note", "/CSV", "/DELIMITER=;", "/RECORDSEPARATOR=LF"},
         "ID;NAME;NICK;NOTE\n1;\"Smith, \"\"Jo\"\"\";Bo;\"Line one,\r\n\"\"two\"\" \xC3\x98re  \"\n"
         "2;\xC3\x98re;Ann Lee;\n"},
        {vfp,
         {"/CSV", "/QUALIFIER=\\39", "/FIELDS=name;amount", "/F"},
         "NAME,AMOUNT\r\nS,N\r\n'Smith, \"Jo\"',1250.5\r\n\xC3\x98re,\r\n"},
        {vfp,
         {"/CSV", "/QUALIFIER=\\0", "/FIELDS=name"},
         "NAME\r\nSmith, \"Jo\"\r\n\xC3\x98re\r\n"},
        // /TRIM: before quoting and before padding; C and V values only.
        {vfp,
         {"/TRIM", "/FIELDS=id;name;nick;note", "/QUALIFIER=|"},
         "|1|\t|Smith, \"Jo\"|\t|Bo|\t|Line one,\r\n\"two\" \xC3\x98re  |\r\n"
         "|2|\t|\xC3\x98re|\t|Ann Lee|\t\r\n"},
        {vfp,
         {"/TRIM", "/FIELDS=id;name;nick", "/FIXED", "/H", "/DELIMITER=\\0"},
         "ID  NAME          NICK    \r\n   1Smith, \"Jo\"   Bo      \r\n   2\xC3\x98re          "
         "Ann Lee \r\n"},
        {vfp, {"/FIELDS=name;nick"}, "Smith, \"Jo\"   \tBo\r\n\xC3\x98re           \tAnn Lee \r\n"},
        {dbase7, {"/CSV"}, "SEQ,WHEN,SIZE,DONE\r\n5,2024-02-29 13:45:30,3.75,false\r\n6,,,\r\n"},
        {dbase7,
         {"/JSON"},
         R"({"SEQ":5,"WHEN":"2024-02-29T13:45:30","SIZE":3.75,"DONE":false})"
         "\n"
         R"({"SEQ":6,"WHEN":null,"SIZE":null,"DONE":null})"
         "\n"},
        {dbase4,
         {"/CSV"},
         "NAME,SMALL,COUNT,REAL,BIG,CLOCK,NOTE\r\n"
         "Bl\xC3\xA5 b\xC3\xA6r,65535,70000,0.1,1E+20,07:30:05,"
         "\"Caf\xC3\xA9 \"\"Bl\xC3\xA5\"\"\r\nline two,\ttab\"\r\n"
         "caf\xC3\xA9,7,0,0.333333333333333,0,,iVBORw0KGgoAAAAN\r\n",
         readAs1252},
        // One letter outside ASCII tells no code page; with none, or
        // without detection, each byte of a text that is not UTF-8 is the
        // Windows-1252 character of that number.
        {dbase4,
         {"/CSV", "/CODEPAGE=NONE", "/FIELDS=name"},
         "NAME\r\nBl\xC3\xA5 b\xC3\xA6r\r\ncaf\xC3\xA9\r\n",
         readAs1252},
        {dbase4,
         {"/JSON"},
         "{\"NAME\":\"Bl\xC3\xA5 b\xC3\xA6r\",\"SMALL\":65535,\"COUNT\":70000,\"REAL\":0.1,"
         "\"BIG\":1E+20,\"CLOCK\":\"07:30:05\","
         "\"NOTE\":\"Caf\xC3\xA9 \\\"Bl\xC3\xA5\\\"\\r\\nline two,\\ttab\"}\n"
         "{\"NAME\":\"caf\xC3\xA9\",\"SMALL\":7,\"COUNT\":0,\"REAL\":0.333333333333333,"
         "\"BIG\":0,\"CLOCK\":null,\"NOTE\":\"iVBORw0KGgoAAAAN\"}\n",
         readAs1252},
        {dbase4,
         {"/JSON", "/CODEPAGE=NONE", "/FIELDS=name"},
         "{\"NAME\":\"Bl\xC3\xA5 b\xC3\xA6r\"}\n{\"NAME\":\"caf\xC3\xA9\"}\n",
         readAs1252},
        {dbase4,
         {"/JSON", "/CODEPAGE=1252", "/FIELDS=name", "/FILTER=[COUNT] = 0"},
         "{\"NAME\":\"caf\xC3\xA9\"}\n",
         "",
         "-"},
    };
    // A target other than "-" becomes a file inside dir. The title names the table file, the
    // target and the switches, so a failure shows which case it came from.
    for (const Case& c : cases) {
        const std::string target = c.Target == "-" ? c.Target : dir.File(c.Target);
        const Conversion run = Convert(c.Table, target, c.Switches);
        std::string title = fs::path(c.Table).filename().string() + " >" + c.Target;
        for (const std::string& s : c.Switches) title += " " + s;
        // The converter's error line comes on standard output (the corpus test below reads it
        // there too), so stdout is printed with a failing exit code.
        EXPECT_EQ(run.Process.ExitCode, 0) << title << "\n" << run.Process.Stdout;
        EXPECT_EQ(Output(run, c.Target), c.Output) << title;
        EXPECT_EQ(run.Process.Stderr, c.Stderr) << title;
        // "-" must mean standard output, never a file of that name.
        if (c.Target == "-") {
            EXPECT_FALSE(fs::exists(dir.File("-"))) << title;
        }
    }
}

// ---------------------------------------------------------------------------
// The same bytes under every locale

// A private locale folder with de_DE.UTF-8 (decimal ",", dates dd.mm.yyyy);
// empty when localedef or the locale sources are missing.
std::string CompileGermanLocale(const TempDir& dir) {
    // The locale is compiled into a folder inside dir, so the system's installed locales play no
    // part; RunUnder points LOCPATH at this folder.
    const std::string folder = dir.File("locales");
    fs::create_directory(folder);
    // The output of localedef is thrown away; only its exit status decides the result.
    const std::string command =
        "localedef -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    // Any nonzero status gives an empty string, which the caller takes as the reason to skip.
    return std::system(command.c_str()) == 0 ? folder : std::string();
}

// Runs the converter binary with the given arguments, with LC_ALL and LANG both set to the locale.
// LC_ALL takes precedence over the other locale variables, so every category follows it. LOCPATH
// lets glibc find the privately compiled de_DE.UTF-8.
ProcessResult RunUnder(const std::string& locale, const std::string& localeFolder,
                       const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{OSTRANE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessOptions options;
    options.Environment = {{"LC_ALL", locale}, {"LANG", locale}, {"LOCPATH", localeFolder}};
    return RunProcess(argv, options);
}

// A control run first proves that the comma locale is really in force. After that, each /CSV and
// /JSON run must give the same stdout, stderr and exit code under C and under de_DE.UTF-8, byte
// for byte.
TEST(OtherTools, CsvAndJsonAreTheSameUnderACommaLocale) {
    TempDir dir;
    const std::string locales = CompileGermanLocale(dir);
    // Without the compiled locale the comparison would prove nothing, so the test is skipped
    // instead of failing.
    if (locales.empty()) GTEST_SKIP() << "localedef or the locale sources are missing";
    const std::string vfp = VisualFoxProTable(dir);
    const std::string dbase4 = DBase4Table(dir);
    // The locale is in force: without the switches numbers and dates follow it.
    const ProcessResult german =
        RunUnder("de_DE.UTF-8", locales, {vfp, "-", "/FIELDS=amount;since"});
    // Without /CSV or /JSON, AMOUNT and SINCE follow the locale (1250,5 and 29.02.2024). Record 2
    // holds nulls, so its line has only the tab and the line end.
    EXPECT_EQ(german.Stdout, "1250,5\t29.02.2024\r\n\t\r\n");
    // Two filters hold decimal literals with a point, and one holds a STRTOFLOAT text with a
    // point. So under the comma locale the runs test reading numbers as well as writing them.
    const std::vector<std::vector<std::string>> runs = {
        {vfp, "-", "/CSV"},
        {vfp, "-", "/JSON"},
        {vfp, "-", "/CSV", "/FILTER=([RATE] = 0.125) AND ([AMOUNT] > 1250.25)"},
        {vfp, "-", "/JSON", "/FILTER=STRTOFLOAT(\"0.5\") < 1"},
        {dbase4, "-", "/CSV"},
        {dbase4, "-", "/JSON"},
    };
    for (const std::vector<std::string>& run : runs) {
        const ProcessResult c = RunUnder("C", locales, run);
        const ProcessResult de = RunUnder("de_DE.UTF-8", locales, run);
        std::string title;
        for (const std::string& argument : run) title += argument + " ";
        EXPECT_EQ(c.ExitCode, 0) << title << c.Stderr;
        // Non-empty output keeps the next comparison from passing merely because both runs wrote
        // nothing.
        EXPECT_FALSE(c.Stdout.empty()) << title;
        EXPECT_EQ(de.Stdout, c.Stdout) << title;
        EXPECT_EQ(de.Stderr, c.Stderr) << title;
        EXPECT_EQ(de.ExitCode, c.ExitCode) << title;
    }
}

// ---------------------------------------------------------------------------
// CSV gives each column one form that typed readers recognise: a date-time
// at midnight or on day 0 keeps both parts, logicals are true and false.
// Repeated and empty names become unique, with one warning.
TEST(OtherTools, CsvWritesOneFormPerColumnTypeUnderUniqueNames) {
    TempDir dir;
    // Julian day number of 1899-12-30, which is day 0 of the T field's date part.
    constexpr std::uint32_t DayZero = 2415019; // 1899-12-30
    // Two T fields share the name WHEN and the L field has no name, so /CSV has to rename columns.
    // Row 1 holds a date-time at midnight (time 0), one on day 0 at 13:45:30, the logical F and a
    // date. Row 2 holds a date-time with a time, an all-zero date-time, the logical "?" and an
    // empty date; the last three become empty CSV fields.
    const std::string table =
        TableBuilder(0x30)
            .Field("WHEN", 'T', 8)
            .Field("WHEN", 'T', 8)
            .Field("", 'L', 1)
            .Field("DAY", 'D', 8)
            .Row({Le32(JulianDay) + Le32(0), Le32(DayZero) + Le32(Milliseconds), "F", "20240229"})
            .Row({Le32(JulianDay) + Le32(Milliseconds), Le64(0), "?", ""})
            .Write(dir.Path(), "forms.dbf");
    const Conversion run = Convert(table, dir.File("forms.csv"), {"/CSV"});
    EXPECT_EQ(run.Process.ExitCode, 0);
    // Midnight keeps its 00:00:00 and day 0 is written as 1899-12-30, so each column has one form
    // that readers can type. The renamed columns get suffixes 2 and 3, which match their column
    // positions here.
    EXPECT_EQ(run.Target, "WHEN,WHEN_2,FIELD_3,DAY\r\n"
                          "2024-02-29 00:00:00,1899-12-30 13:45:30,false,2024-02-29\r\n"
                          "2024-02-29 13:45:30,,,\r\n");
    // One warning lists every renamed column.
    EXPECT_EQ(run.Process.Stderr,
              "ostrane: warning: field names repeat or are empty, so the columns were named "
              "uniquely: \"WHEN\" as \"WHEN_2\", \"\" as \"FIELD_3\"\n");
    // The lines for people keep the names as the table has them.
    EXPECT_EQ(Convert(table, dir.File("forms.txt"), {"/H"}).Target.substr(0, 12),
              "WHEN\tWHEN\t\tD");
}

// Read back by real readers

// Python's csv and json modules read the output of the Visual FoxPro table
// and find the table's values; sqlite3, where installed, imports the CSV.
constexpr char RoundTripProgram[] = R"PY(
import base64, csv, json, shutil, subprocess, sys
csv_path, json_path = sys.argv[1], sys.argv[2]
note = 'Line one,\r\n"two" \u00d8re  '
texts = [
    {'ID': '1', 'NAME': 'Smith, "Jo"', 'NICK': 'Bo', 'AMOUNT': '1250.5', 'RATE': '0.125',
     'SINCE': '2024-02-29', 'STAMP': '2024-02-29 13:45:30', 'OK': 'true', 'PRICE': '12.3456',
     'RATIO': '-2.5', 'NOTE': note, 'PIC': 'R0lGODlhAAE=', 'BLOB': 'AP8=', 'RAW': 'AQID'},
    {'ID': '2', 'NAME': '\u00d8re', 'NICK': 'Ann Lee', 'AMOUNT': '', 'RATE': '', 'SINCE': '',
     'STAMP': '', 'OK': '', 'PRICE': '0', 'RATIO': '0', 'NOTE': '', 'PIC': '', 'BLOB': '',
     'RAW': 'YWJjZGVm'},
]
typed = [
    {'ID': 1, 'NAME': 'Smith, "Jo"', 'NICK': 'Bo', 'AMOUNT': 1250.5, 'RATE': 0.125,
     'SINCE': '2024-02-29', 'STAMP': '2024-02-29T13:45:30', 'OK': True, 'PRICE': 12.3456,
     'RATIO': -2.5, 'NOTE': note, 'PIC': 'R0lGODlhAAE=', 'BLOB': 'AP8=', 'RAW': 'AQID'},
    {'ID': 2, 'NAME': '\u00d8re', 'NICK': 'Ann Lee', 'AMOUNT': None, 'RATE': None,
     'SINCE': None, 'STAMP': None, 'OK': None, 'PRICE': 0, 'RATIO': 0, 'NOTE': None,
     'PIC': None, 'BLOB': None, 'RAW': 'YWJjZGVm'},
]
failures = []
with open(csv_path, newline='', encoding='utf-8') as f:
    rows = list(csv.DictReader(f))
if rows != texts:
    failures.append('csv: %r' % rows)
with open(json_path, encoding='utf-8') as f:
    objects = [json.loads(line) for line in f]
if objects != typed:
    failures.append('json: %r' % objects)
if objects and [type(objects[0][k]) for k in ('ID', 'AMOUNT', 'OK')] != [int, float, bool]:
    failures.append('json types')
binaries = {'PIC': b'GIF89a\x00\x01', 'BLOB': b'\x00\xff', 'RAW': b'\x01\x02\x03'}
for key, data in binaries.items():
    for source in (rows, objects):
        if source and base64.b64decode(source[0][key]) != data:
            failures.append('base64 of ' + key)
if shutil.which('sqlite3'):
    out = subprocess.run(['sqlite3', ':memory:', '.import --csv ' + csv_path + ' t',
                          '.mode json', 'SELECT * FROM t'],
                         capture_output=True, text=True, encoding='utf-8')
    if json.loads(out.stdout or '[]') != texts:
        failures.append('sqlite3: ' + out.stdout + out.stderr)
print('\n'.join(failures))
sys.exit(1 if failures else 0)
)PY";

TEST(OtherTools, CsvAndJsonReadBackAsTheTableValues) {
    if (!HasPython()) GTEST_SKIP() << "no python3";
    TempDir dir;
    const std::string vfp = VisualFoxProTable(dir);
    // ASSERT stops the test if a conversion fails, so the Python check never runs on absent files.
    ASSERT_EQ(Convert(vfp, dir.File("vfp.csv"), {"/CSV"}).Process.ExitCode, 0);
    ASSERT_EQ(Convert(vfp, dir.File("vfp.jsonl"), {"/JSON"}).Process.ExitCode, 0);
    // The script prints every mismatch and exits 1 on any. CSV rows are compared as texts, because
    // the csv module gives strings, and sqlite3's CSV import is compared as texts too. JSON values
    // are compared with their types. The extra type check on ID, AMOUNT and OK is needed because
    // in Python 1 == 1.0 == True, so equality alone would let a wrong number type or a 1 for true
    // pass.
    const ProcessResult check = RunProcess({"python3", dir.Write("check.py", RoundTripProgram),
                                            dir.File("vfp.csv"), dir.File("vfp.jsonl")});
    EXPECT_EQ(check.ExitCode, 0) << check.Stdout << check.Stderr;
}

// ---------------------------------------------------------------------------
// Every real table

// Every line of /JSON output is a JSON object, and every /CSV row has as many
// fields as the header, as Python's readers see them.
constexpr char CorpusProgram[] = R"PY(
import csv, json, os, sys
csv.field_size_limit(sys.maxsize) # memo texts may be long
failures = []
for name in sorted(os.listdir(sys.argv[1])):
    path = os.path.join(sys.argv[1], name)
    if name.endswith('.jsonl'):
        with open(path, 'rb') as f:
            data = f.read()
        if data and not data.endswith(b'\n'):
            failures.append(name + ': no LF at the end')
        try:
            data.decode('utf-8')
        except UnicodeDecodeError as e:
            failures.append('%s: %s' % (name, e))
        for number, line in enumerate(data.split(b'\n')[:-1]):
            try:
                if not isinstance(json.loads(line.decode('utf-8')), dict):
                    failures.append('%s:%d: not an object' % (name, number + 1))
            except ValueError as e:
                failures.append('%s:%d: %s' % (name, number + 1, e))
    elif name.endswith('.csv'):
        try:
            with open(path, newline='', encoding='utf-8') as f:
                rows = list(csv.reader(f, strict=True))
        except (csv.Error, UnicodeDecodeError) as e:
            failures.append('%s: %s' % (name, e))
            continue
        widths = {len(row) for row in rows}
        if len(widths) > 1:
            failures.append('%s: rows of %s fields' % (name, sorted(widths)))
print('\n'.join(failures[:50]))
sys.exit(1 if failures else 0)
)PY";

// An empty subclass, so that these corpus tests get their own suite name when
// INSTANTIATE_TEST_SUITE_P instantiates them.
class CorpusForOtherTools : public PythonCorpusTest {};

// Strictly valid UTF-8, whatever code page a table names, detects or lacks
// (U+FFFD is no test: some tables store it).
TEST_P(CorpusForOtherTools, TablesGiveValidJsonAndCsv) {
    const CorpusPart& part = GetParam();
    TempDir dir;
    // All outputs of the part go into one folder, so the Python check runs once per part and not
    // once per table.
    const std::string outputs = dir.File("outputs");
    fs::create_directory(outputs);
    // Outputs are named by the table's index, not by its name. CorpusProgram tells JSON from CSV
    // only by the .jsonl and .csv endings.
    for (std::size_t i = 0; i < part.Tables.size(); ++i) {
        const std::string table = part.Corpus + "/" + part.Tables[i];
        // The switch is built in lower case (/json, /csv); lower-case switches are accepted, as
        // /sql and /table= show in the PostgreSQL tests.
        for (const std::string form : {"json", "csv"}) {
            const std::string target =
                outputs + "/" + std::to_string(i) + (form == "json" ? ".jsonl" : ".csv");
            const Conversion run = Convert(table, target, {"/" + form});
            const ProcessResult& p = run.Process;
            // A signal number other than 0 means the converter was killed, for example by a crash,
            // which no table may cause.
            EXPECT_EQ(p.Signal, 0) << table;
            // A damaged table may stop with one error line; what came before stays valid.
            EXPECT_TRUE(p.ExitCode == 0 || (p.ExitCode == 1 && p.Stdout.rfind("E", 0) == 0))
                << table << ": " << p.Stdout;
            // Tables that stop with an error are listed in the log, so the corpus's damaged tables
            // can be seen.
            if (p.ExitCode != 0) std::cout << "[ corpus   ] " << table << ": " << p.Stdout;
        }
    }
    ProcessOptions options;
    options.TimeoutSeconds = 120;
    // The check demands that each .jsonl file ends with LF and decodes as strict UTF-8 as a whole,
    // and that each line is a JSON object. Each .csv file must parse with strict=True, and all its
    // rows, the header included, must have one width. Only the first 50 failures are printed.
    const ProcessResult check =
        RunProcess({"python3", dir.Write("check.py", CorpusProgram), outputs}, options);
    EXPECT_EQ(check.ExitCode, 0) << check.Stdout << check.Stderr;
}

// One test per corpus part, named by CorpusPartName.
INSTANTIATE_TEST_SUITE_P(Real, CorpusForOtherTools, ::testing::ValuesIn(CorpusParts()),
                         CorpusPartName);

} // namespace
} // namespace ostrane::test
