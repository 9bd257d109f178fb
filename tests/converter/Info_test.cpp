// --info end to end: the description of a table built here, byte for byte,
// and every table of the corpora described without failure, the JSON form
// agreeing with the corpus listings (INSPECT.txt) and with the descriptors'
// own bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Corpus.h"
#include "support/Process.h"
#include "support/TableBuilder.h"

namespace ostrane::test {
namespace {

// Runs the built program with "--info" ahead of the given arguments. The C locale keeps its
// messages and number formats the same on any host, and the 120-second limit turns a hang into a
// failure instead of a stalled test.
ProcessResult Info(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{OSTRANE_BINARY, "--info"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessOptions options;
    options.Environment = {{"LC_ALL", "C"}, {"LANG", "C"}};
    options.TimeoutSeconds = 120;
    return RunProcess(argv, options);
}

// A Visual FoxPro table with a nullable and a binary field, a memo file of
// 64-byte blocks, one deleted record and one record more in the header than
// in the file.
std::string VisualFoxProTable(const TempDir& dir) {
    // The memo file goes in first, holding "note" at block 8 of 64-byte blocks. The first row's
    // NOTE names block 8; the deleted row names block 0.
    MemoBuilder(MemoBuilder::Layout::FoxPro, 64).LengthBlock(8, "note").Write(dir.Path(), "t.fpt");
    // Each FieldFlags call applies to the field just before it. As the description below shows,
    // 0x02 makes NAME nullable and 0x04 makes CODE binary. RecordCount(3) claims one record more
    // than the two rows written, which gives the single warning both forms report.
    return TableBuilder(0x30)
        .LanguageDriver(0x03)
        .Field("NAME", 'C', 6)
        .FieldFlags(0x02)
        .Field("CODE", 'C', 4)
        .FieldFlags(0x04)
        .Field("PRICE", 'N', 8, 2)
        .Field("NOTE", 'M', 4)
        .Field("_NullFlags", '0', 1)
        .Row({"Smith", "ab", "   12.50", Le32(8), std::string(1, '\0')})
        .DeletedRow({"Gone", "cd", "    1.00", Le32(0), std::string(1, '\0')})
        .RecordCount(3)
        .Write(dir.Path(), "t.dbf");
}

// Worked sizes: the header is 32 bytes, plus 5 descriptors of 32 bytes (160), plus a 1-byte
// terminator, plus Visual FoxPro's 263-byte backlink, which makes 456. A record is 1 deletion byte
// plus 6+4+8+4+1 field bytes, which makes 24.
TEST(Info, DescribesATableWithoutConvertingIt) {
    TempDir dir;
    const std::string table = VisualFoxProTable(dir);
    const std::string warning =
        "the table header counts 3 records but the file holds 2; 2 were read";
    // The short header count is not an error. The run exits 0 with an empty standard error, and
    // the warning appears only as the last line of the description on standard output.
    const ProcessResult text = Info({table});
    EXPECT_EQ(text.ExitCode, 0) << text.Stderr;
    EXPECT_EQ(text.Stderr, "");
    // The text form opens with the path on a line of its own. Each property follows on a
    // two-space-indented line with its label padded to one column, and fields are indented
    // further.
    EXPECT_EQ(text.Stdout, table +
                               "\n"
                               "  kind:            0x30 Visual FoxPro\n"
                               "  records:         3 in the header, 2 present, 1 deleted\n"
                               "  header:          456 bytes\n"
                               "  record:          24 bytes\n"
                               "  language driver: 0x03 windows-1252\n"
                               "  .cpg:            none\n"
                               "  code page:       windows-1252 (language driver)\n"
                               "  memo file:       " +
                               dir.File("t.fpt") +
                               " (.fpt, blocks of 64 bytes)\n"
                               "  fields:          5\n"
                               "    NAME        C  String, 6, nullable\n"
                               "    CODE        C  String, 4, binary\n"
                               "    PRICE       N  Number, 8.2\n"
                               "    NOTE        M  MEMO, 4\n"
                               "    _NullFlags  0  Bytes, 1\n"
                               "  warning:         " +
                               warning + "\n");
    // The JSON form is one object on one line. record_length_read equals record_length because the
    // fields fill the record exactly. cpg is null because no .cpg file was written, which is why
    // the code page comes from the language driver.
    const ProcessResult json = Info({"--json", table});
    EXPECT_EQ(json.ExitCode, 0) << json.Stderr;
    EXPECT_EQ(
        json.Stdout,
        "{\"file\":\"" + table +
            "\",\"kind\":{\"signature\":\"0x30\",\"name\":\"Visual FoxPro\"},"
            "\"records\":{\"header\":3,\"present\":2,\"deleted\":1},\"header_length\":456,"
            "\"record_length\":24,\"record_length_read\":24,"
            "\"language_driver\":{\"byte\":\"0x03\",\"code_page\":\"windows-1252\"},"
            "\"cpg\":null,\"code_page\":{\"name\":\"windows-1252\",\"from\":\"language driver\"},"
            "\"memo\":{\"file\":\"" +
            dir.File("t.fpt") +
            "\",\"layout\":\".fpt\",\"block_size\":64},\"container\":null,\"fields\":["
            "{\"name\":\"NAME\",\"short_name\":\"NAME\",\"type\":\"C\",\"type_name\":\"String\","
            "\"length\":6,\"decimals\":0,\"nullable\":true,\"binary\":false},"
            "{\"name\":\"CODE\",\"short_name\":\"CODE\",\"type\":\"C\",\"type_name\":\"String\","
            "\"length\":4,\"decimals\":0,\"nullable\":false,\"binary\":true},"
            "{\"name\":\"PRICE\",\"short_name\":\"PRICE\",\"type\":\"N\",\"type_name\":\"Number\","
            "\"length\":8,\"decimals\":2,\"nullable\":false,\"binary\":false},"
            "{\"name\":\"NOTE\",\"short_name\":\"NOTE\",\"type\":\"M\",\"type_name\":\"MEMO\","
            "\"length\":4,\"decimals\":0,\"nullable\":false,\"binary\":false},"
            "{\"name\":\"_NullFlags\",\"short_name\":\"_NullFlags\",\"type\":\"0\","
            "\"type_name\":\"Bytes\",\"length\":1,\"decimals\":0,\"nullable\":false,"
            "\"binary\":false}],\"warnings\":[\"" +
            warning + "\"]}\n");
}

TEST(Info, AFileThatIsNoTableIsNamedAndFails) {
    TempDir dir;
    // An HTML page with a table's extension sits in the same folder as a real table, and the
    // folder itself is passed as the source.
    const std::string page = dir.Write("page.dbf", "<!DOCTYPE html>\n<html></html>\n");
    const std::string table = VisualFoxProTable(dir);
    const ProcessResult run = Info({"--json", dir.Path()});
    EXPECT_EQ(run.ExitCode, 1);
    // The page is named once on standard error, and the run exits 1 because of it.
    EXPECT_EQ(run.Stderr, "ostrane: " + page + ": EDBFError: " + page + " is not a dBase table\n");
    // The real table is still described despite the failure. rfind at position 0 checks only that
    // standard output begins with that table's JSON object.
    EXPECT_EQ(run.Stdout.rfind("{\"file\":\"" + table + "\"", 0), 0u) << run.Stdout;
}

// ---------------------------------------------------------------------------
// Every real table

// The JSON of every table against INSPECT.txt where the corpus has one, else
// against the descriptors read here; the code page against the language
// driver's when nothing else names one.
constexpr char CheckProgram[] = R"PY(
import json, os, re, struct, sys
corpus, output, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
listing = {}
inspect = os.path.join(corpus, 'INSPECT.txt')
if os.path.exists(inspect):
    current = None
    for line in open(inspect, encoding='utf-8', errors='replace'):
        line = line.rstrip('\n')
        if not line.startswith(' '):
            current = listing.setdefault(line, {'fields': []})
        elif line.startswith('  signature'):
            head = re.match(r'  signature (0x[0-9A-F]{2})  records (\d+) .*ldid (\S+) .*deleted (\d+)', line)
            current.update(signature=head.group(1), records=int(head.group(2)),
                           ldid=head.group(3), deleted=int(head.group(4)))
        elif line.startswith('    '):
            field = re.match(r'    (.+?)\s+(\S)\s+(\d+)\s+(\d+)(\s+\(after NUL.*\))?$', line)
            if field: # the descriptors of files that are no tables list anything
                current['fields'].append((field.group(1), field.group(2), int(field.group(3)), int(field.group(4))))

def raw_fields(path):
    data = open(path, 'rb').read()
    fields, at = [], 32
    while at + 32 <= len(data) and data[at] != 0x0D:
        d = data[at:at + 32]
        fields.append((d[:11].split(b'\0')[0].decode('latin-1'), chr(d[11]), d[16], d[17]))
        at += 32
    return {'signature': '0x%02X' % data[0], 'records': struct.unpack('<I', data[4:8])[0],
            'ldid': '0x%02X' % data[29], 'fields': fields}

failures = []
objects = [json.loads(line) for line in open(output, encoding='utf-8')]
if len(objects) != count:
    failures.append('%d objects for %d tables' % (len(objects), count))
for info in objects:
    path = info['file']
    expected = listing.get(os.path.relpath(path, corpus)) or raw_fields(path)
    if info['kind']['signature'] != expected['signature']:
        failures.append(path + ': signature ' + info['kind']['signature'])
    if info['records']['header'] != expected['records']:
        failures.append(path + ': records %d' % info['records']['header'])
    if 'deleted' in expected and info['records']['deleted'] != expected['deleted']:
        failures.append(path + ': deleted %d' % info['records']['deleted'])
    if expected['ldid'] != 'None' and info['language_driver']['byte'] != expected['ldid']:
        failures.append(path + ': language driver ' + info['language_driver']['byte'])
    got = [(f['short_name'], f['type'], f['length'], f['decimals']) for f in info['fields']]
    want = expected['fields']
    if len(got) != len(want):
        failures.append('%s: %d fields, listed %d' % (path, len(got), len(want)))
    for g, w in zip(got, want):
        # Names outside printable ASCII are listed escaped; a long C field
        # takes its length's high byte from the decimals byte.
        same_name = g[0] == w[0] or not all(32 <= ord(c) < 127 for c in w[0] + g[0])
        long_c = g[1] == 'C' and g[2] == w[2] + 256 * w[3] and g[3] == 0 and w[3] > 0
        if not same_name or g[1] != w[1] or not (g[2:] == w[2:] or long_c):
            failures.append('%s: field %r, listed %r' % (path, g, w))
    page, driver = info['code_page'], info['language_driver']['code_page']
    if info['cpg'] is None and driver is not None and page != {'name': driver, 'from': 'language driver'}:
        failures.append('%s: code page %r, language driver %r' % (path, page, driver))
    if page['from'] == 'detected' and not any('detected from the data' in w for w in info['warnings']):
        failures.append(path + ': detected code page without its warning')
print('\n'.join(failures[:50]))
sys.exit(1 if failures else 0)
)PY";

// "command -v" exits 0 only when python3 is on the PATH, so this decides whether the JSON check
// below can run.
bool HasPython() {
    return RunProcess({"sh", "-c", "command -v python3"}).ExitCode == 0;
}

// Parameterized over each corpus part. SetUp skips a part whose corpus directory is absent, so the
// suite passes on machines without the corpora.
class CorpusInfo : public ::testing::TestWithParam<CorpusPart> {
protected:
    void SetUp() override {
        if (GetParam().Missing) GTEST_SKIP() << "no corpus at " << GetParam().Corpus;
    }
};

// Each table is described alone first, to count the files that are no tables. Such a file must
// produce exactly the EDBFError line, and every other table must produce an empty standard error.
TEST_P(CorpusInfo, EveryTableIsDescribedAsItsBytesSay) {
    const CorpusPart& part = GetParam();
    std::vector<std::string> tables;
    for (const std::string& table : part.Tables) tables.push_back(part.Corpus + "/" + table);
    // Files that are no tables are named on standard error, one line each.
    std::size_t noTables = 0;
    for (const std::string& table : tables) {
        const std::string line =
            "ostrane: " + table + ": EDBFError: " + table + " is not a dBase table\n";
        const ProcessResult alone = Info({table});
        if (alone.Stderr == line)
            ++noTables;
        else
            EXPECT_EQ(alone.Stderr, "") << table;
    }
    // Running all tables together must exit 1 when any file is no table and 0 otherwise. This
    // holds for both the text run and the JSON run.
    const int status = noTables > 0 ? 1 : 0;
    const ProcessResult text = Info(tables);
    EXPECT_EQ(text.ExitCode, status) << text.Stderr;
    // "/JOBS=2" goes with the JSON run. The object-count check below still expects one object per
    // real table under it.
    std::vector<std::string> arguments{"--json", "/JOBS=2"};
    arguments.insert(arguments.end(), tables.begin(), tables.end());
    const ProcessResult json = Info(arguments);
    EXPECT_EQ(json.ExitCode, status) << json.Stderr;
    // The skip comes after the exit-status checks, so those still run on hosts without python3.
    if (!HasPython()) GTEST_SKIP() << "no python3";
    TempDir dir;
    // The script receives the corpus directory, the JSON output saved as a file, and the expected
    // object count. That count is all tables minus the files that are no tables, since those
    // produce no object.
    const ProcessResult check = RunProcess({"python3", dir.Write("check.py", CheckProgram),
                                            part.Corpus, dir.Write("info.jsonl", json.Stdout),
                                            std::to_string(tables.size() - noTables)});
    // On failure, the script's standard output lists at most 50 mismatches, and these are shown
    // with its standard error.
    EXPECT_EQ(check.ExitCode, 0) << check.Stdout << check.Stderr;
}

// One test instance per corpus part from AllCorpusParts, named by CorpusPartName.
INSTANTIATE_TEST_SUITE_P(Real, CorpusInfo, ::testing::ValuesIn(AllCorpusParts()), CorpusPartName);

} // namespace
} // namespace ostrane::test
