// Runs of many tables: which tables a run finds and where their outputs go,
// files that are no tables, tables that fail, and every real table of the
// corpora converted in one run per part, each output compared with its own
// single run and counted against the manifest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "converter/BatchPlan.h"
#include "support/Conversion.h"
#include "support/Corpus.h"
#include "support/Process.h"
#include "support/TableBuilder.h"

namespace ostrane::test {
namespace {

namespace fs = std::filesystem;

// Runs the converter binary with the given arguments after the caller's options. It appends a C
// locale to the environment so messages and number formats do not depend on the machine, and caps
// each run at 120 seconds.
ProcessResult Ostrane(const std::vector<std::string>& arguments, const ProcessOptions& base = {}) {
    std::vector<std::string> argv{OSTRANE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessOptions options = base;
    options.Environment.insert(options.Environment.end(), {{"LC_ALL", "C"}, {"LANG", "C"}});
    options.TimeoutSeconds = 120;
    return RunProcess(argv, options);
}

// Only lines ended by a newline are returned and any unterminated tail is dropped, so the count
// equals the number of newline characters.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// Creates the parent folders first so nested names such as a/sub/y.DBF can be written. Writes a
// table with version byte 0x03, one character field NAME of width 8 and a single row holding
// value, and returns Write's result.
std::string OneRowTable(const TempDir& dir, const std::string& name, const std::string& value) {
    fs::create_directories(fs::path(dir.File(name)).parent_path());
    return TableBuilder(0x03).Field("NAME", 'C', 8).Row({value}).Write(dir.Path(), name);
}

// ---------------------------------------------------------------------------
// The plan

TEST(Batch, OutputsKeepTheLayoutBelowTheSourcesCommonFolder) {
    // The layout mixes a nested table, two names differing only in case, a non-table file, a
    // second source folder and a table inside the target folder. The expected target lists are in
    // sorted order, so sub/y comes before t and x.
    TempDir dir;
    for (const char* name : {"a/x.dbf", "a/sub/y.DBF", "a/t.dbf", "a/t.DBF", "b/z.dbf"})
        OneRowTable(dir, name, "v");
    dir.Write("a/sub/notes.txt", "no table");
    fs::create_directories(dir.File("a/out"));
    // Placed inside a/out, which every case below uses as its target, so the plan must not list it
    // although it lies below source a.
    OneRowTable(dir, "a/out/old.dbf", "v"); // inside the target folder: not searched
    const std::string a = dir.File("a"), b = dir.File("b");
    struct Case {
        std::vector<std::string> Sources;
        std::vector<std::string> Targets; // below the target folder
    };
    // One folder gives paths relative to it, with or without a trailing slash. Two folders, or
    // files from two folders, give paths relative to their common parent, hence the a/ and b/
    // prefixes. Files within one tree stay relative to a.
    const Case cases[] = {
        {{a}, {"sub/y.csv", "t.csv", "t.csv", "x.csv"}},
        {{a + "/"}, {"sub/y.csv", "t.csv", "t.csv", "x.csv"}},
        {{a, b}, {"a/sub/y.csv", "a/t.csv", "a/t.csv", "a/x.csv", "b/z.csv"}},
        {{a + "/x.dbf", b + "/z.dbf"}, {"a/x.csv", "b/z.csv"}},
        {{a + "/x.dbf", a + "/sub/y.DBF"}, {"sub/y.csv", "x.csv"}},
        // Named twice: converted once.
        {{a + "/x.dbf", a}, {"sub/y.csv", "t.csv", "t.csv", "x.csv"}},
    };
    for (const Case& c : cases) {
        const std::vector<BatchTable> plan = PlanBatch(c.Sources, a + "/out", OutputForm::Csv);
        std::vector<std::string> targets;
        for (const BatchTable& table : plan) targets.push_back(table.TargetRelative);
        EXPECT_EQ(targets, c.Targets) << c.Sources.front();
    }
    // t.DBF sorts before t.dbf, which would overwrite its output: the later
    // one is not converted.
    const std::vector<BatchTable> plan = PlanBatch({a}, a + "/out", OutputForm::Json);
    // Byte order puts sub/y.DBF first, then t.DBF before t.dbf because uppercase letters sort
    // before lowercase, then x.dbf.
    ASSERT_EQ(plan.size(), 4u);
    EXPECT_EQ(plan[1].Relative, "t.DBF");
    EXPECT_EQ(plan[1].SameTargetAs, "");
    EXPECT_EQ(plan[2].Relative, "t.dbf");
    EXPECT_EQ(plan[2].SameTargetAs, plan[1].Source);
    EXPECT_EQ(plan[0].Target, a + "/out/sub/y.jsonl");
    EXPECT_EQ(plan[0].TableName, "sub_y");
}

TEST(Batch, SeveralSourcesNeedAFolderAsTarget) {
    TempDir dir;
    OneRowTable(dir, "a.dbf", "a");
    OneRowTable(dir, "b.dbf", "b");
    ProcessOptions options;
    options.WorkingDirectory = dir.Path();
    // Three arguments whose last is a file are taken as too many sources for a single target. The
    // run exits with code 2 and the usage line on stderr, and out.txt must not be created.
    const ProcessResult toFile = Ostrane({"a.dbf", "b.dbf", "out.txt"}, options);
    EXPECT_EQ(toFile.ExitCode, 2);
    EXPECT_NE(toFile.Stderr.find("ostrane <source.dbf> <target.txt>"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.File("out.txt")));
    // Standard output, named as - or as /dev/stdout, is refused as the target of a folder's
    // tables, with nothing written to stdout.
    for (const std::string stream : {"-", "/dev/stdout"}) {
        const ProcessResult refused = Ostrane({dir.Path(), stream}, options);
        EXPECT_EQ(refused.ExitCode, 2) << stream;
        EXPECT_TRUE(refused.Stderr.starts_with("ostrane: the tables of a folder go into a "
                                               "folder, not into " +
                                               stream + ". Nothing was written\nostrane <"))
            << refused.Stderr;
        EXPECT_EQ(refused.Stdout, "");
    }
    EXPECT_FALSE(fs::exists(dir.File("-")));
    // "new/" names a folder still to be created, and "." is the working directory itself; both
    // must receive one output per table and a two-line manifest.
    for (const std::string target : {"new/", "."}) {
        const ProcessResult run = Ostrane({"a.dbf", "b.dbf", target, "/JOBS=2"}, options);
        EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
        EXPECT_EQ(run.Stdout, "");
        // Plain output pads the value to the field width of 8 and ends the record with CRLF.
        EXPECT_EQ(ReadFileBytes(dir.File(target + "/a.txt")), "a       \r\n");
        EXPECT_EQ(ReadFileBytes(dir.File(target + "/b.txt")), "b       \r\n");
        EXPECT_EQ(Lines(ReadFileBytes(dir.File(target + "/manifest.jsonl"))).size(), 2u);
    }
    // A job count of 0 is rejected with exit code 1 and the conversion error printed on stdout,
    // not the usage error.
    const ProcessResult badJobs = Ostrane({"a.dbf", "b.dbf", "new/", "/JOBS=0"}, options);
    EXPECT_EQ(badJobs.ExitCode, 1);
    EXPECT_EQ(badJobs.Stdout, "EConvertError: '0' is not a valid integer value\n");
}

// ---------------------------------------------------------------------------
// Files that are no tables, tables that fail

std::string NoSeconds(const std::string& manifest) {
    // Timings differ from run to run, so each seconds value is replaced by 0 to allow exact
    // comparison of manifests.
    return std::regex_replace(manifest, std::regex(R"("seconds":[0-9.]+)"), "\"seconds\":0");
}

TEST(Batch, FilesThatAreNoTablesAreSkippedWithTheirReason) {
    TempDir dir;
    const std::string source = dir.File("in");
    OneRowTable(dir, "in/good.dbf", "good");
    OneRowTable(dir, "in/deep/er/good.dbf", "deeper");
    // An HTML page, 300 bytes from a fixed formula and a two-byte file all carry table extensions
    // but must be skipped as no tables.
    dir.Write("in/page.dbf", "<!DOCTYPE html>\n<html><body>tables moved</body></html>\n");
    std::string noise;
    for (int i = 0; i < 300; ++i) noise.push_back(char((i * 73 + 41) % 256));
    dir.Write("in/noise.DBF", noise);
    dir.Write("in/short.dbf", "\x03\x01");
    // A .txt file is expected to be neither converted nor listed in the manifest.
    dir.Write("in/readme.txt", "not listed");
    const ProcessResult run = Ostrane({source, dir.File("out"), "/JSON"});
    EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
    EXPECT_EQ(ReadFileBytes(dir.File("out/good.jsonl")), "{\"NAME\":\"good\"}\n");
    EXPECT_EQ(ReadFileBytes(dir.File("out/deep/er/good.jsonl")), "{\"NAME\":\"deeper\"}\n");
    for (const char* name : {"page.jsonl", "noise.jsonl", "short.jsonl", "readme.jsonl"})
        EXPECT_FALSE(fs::exists(dir.File("out/") + name)) << name;
    const auto skipped = [&](const std::string& name) {
        const std::string path = source + "/" + name;
        return "{\"source\":\"" + path +
               "\",\"target\":null,\"status\":\"skipped\",\"records_in_header\":0,"
               "\"present\":0,\"deleted\":0,\"written\":0,\"code_page\":null,"
               "\"code_page_from\":\"none\",\"warnings\":[],\"error\":\"EDBFError: " +
               path + " is not a dBase table\",\"seconds\":0}\n";
    };
    const auto converted = [&](const std::string& name, const std::string& target) {
        return "{\"source\":\"" + source + "/" + name + "\",\"target\":\"" + target +
               "\",\"status\":\"converted\",\"records_in_header\":1,\"present\":1,"
               "\"deleted\":0,\"written\":1,\"code_page\":null,\"code_page_from\":\"none\","
               "\"warnings\":[],\"error\":null,\"seconds\":0}\n";
    };
    // Manifest lines follow byte order of the relative paths: deep/er/good.dbf, good.dbf,
    // noise.DBF, page.dbf, short.dbf. Skipped entries carry a null target and zero counts.
    EXPECT_EQ(NoSeconds(ReadFileBytes(dir.File("out/manifest.jsonl"))),
              converted("deep/er/good.dbf", "deep/er/good.jsonl") +
                  converted("good.dbf", "good.jsonl") + skipped("noise.DBF") + skipped("page.dbf") +
                  skipped("short.dbf"));
    EXPECT_TRUE(run.Stderr.ends_with("ostrane: 2 tables converted, 0 failed, 3 skipped; the "
                                     "manifest is " +
                                     dir.File("out") + "/manifest.jsonl\n"))
        << run.Stderr;
    EXPECT_NE(run.Stderr.find("ostrane: " + source + "/page.dbf: skipped, EDBFError: "),
              std::string::npos)
        << run.Stderr;
}

// A table whose file is gone (a link to nothing) and one whose output
// cannot be closed (a full disk, as a preloaded close() tells it) fail;
// the others are converted, their warnings reported and listed.
TEST(Batch, AFailingTableDoesNotStopTheOthers) {
    TempDir dir;
    const std::string source = dir.File("in");
    for (const char* name : {"in/a.dbf", "in/b.dbf", "in/full.dbf", "in/z.dbf"})
        OneRowTable(dir, name, "x");
    // The header counts two records, the file holds one.
    TableBuilder(0x03).Field("N", 'C', 2).Row({"ok"}).RecordCount(2).Write(source, "short.dbf");
    // lost.dbf is a symbolic link to a file that does not exist.
    ASSERT_EQ(symlink("gone.dbf", dir.File("in/lost.dbf").c_str()), 0);
    ProcessOptions options;
    // The preloaded shim makes close() fail for outputs named full.txt. The ASAN options let the
    // preload work in sanitizer builds; Ostrane then adds the locale variables to these.
    options.Environment = {{"LD_PRELOAD", OSTRANE_CLOSE_FAILS_SHIM},
                           {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"},
                           {"OSTRANE_CLOSE_FAILS_FOR", "full.txt"}};
    const ProcessResult run = Ostrane({source, dir.File("out"), "/JOBS=2"}, options);
    // Exit code 1 reports that some tables failed, yet every other output must still be complete.
    EXPECT_EQ(run.ExitCode, 1) << run.Stderr;
    for (const char* name : {"a.txt", "b.txt", "z.txt"})
        EXPECT_EQ(ReadFileBytes(dir.File("out/") + name), "x       \r\n") << name;
    EXPECT_EQ(ReadFileBytes(dir.File("out/short.txt")), "ok\r\n");
    // The failed output full.txt must not be left behind.
    EXPECT_FALSE(fs::exists(dir.File("out/full.txt")));
    EXPECT_FALSE(fs::exists(dir.File("out/lost.txt")));
    const std::vector<std::string> manifest = Lines(ReadFileBytes(dir.File("out/manifest.jsonl")));
    // Six sources in byte order (a, b, full, lost, short, z), so index 2 is full.dbf, 3 is
    // lost.dbf and 4 is short.dbf.
    ASSERT_EQ(manifest.size(), 6u);
    EXPECT_NE(manifest[2].find("\"status\":\"failed\""), std::string::npos) << manifest[2];
    EXPECT_NE(manifest[2].find("\"target\":null"), std::string::npos) << manifest[2];
    EXPECT_NE(manifest[2].find("/out/full.txt: Input/output error)\""), std::string::npos)
        << manifest[2];
    EXPECT_NE(manifest[3].find("\"status\":\"failed\",\"records_in_header\":0"), std::string::npos);
    EXPECT_NE(manifest[3].find("\"error\":\"dBase file not found.\""), std::string::npos);
    const std::string warning =
        "the table header counts 2 records but the file holds 1; 1 were read";
    EXPECT_NE(manifest[4].find("\"records_in_header\":2,\"present\":1,\"deleted\":0,"
                               "\"written\":1"),
              std::string::npos)
        << manifest[4];
    EXPECT_NE(manifest[4].find("\"warnings\":[\"" + warning + "\"]"), std::string::npos);
    EXPECT_NE(run.Stderr.find("ostrane: warning: " + source + "/short.dbf: " + warning + "\n"),
              std::string::npos)
        << run.Stderr;
    EXPECT_NE(run.Stderr.find("ostrane: " + source + "/lost.dbf: dBase file not found.\n"),
              std::string::npos);
    // a, b, short and z count as converted; full and lost count as failed.
    EXPECT_NE(run.Stderr.find("ostrane: 4 tables converted, 2 failed, 0 skipped"),
              std::string::npos);
}

// ---------------------------------------------------------------------------
// Every real table

// For each manifest line: the single run of its source with the same
// switches writes the same bytes (or fails as the batch said), gives the
// same warnings, and the counts agree with the output and the header.
constexpr char CheckProgram[] = R"PY(
import csv, io, json, os, struct, subprocess, sys
csv.field_size_limit(sys.maxsize) # memo texts may be long
binary, folder, form, expected = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
switches = [] if form == 'plain' else ['/' + form]
env = dict(os.environ, LC_ALL='C', LANG='C')
failures = []
with open(os.path.join(folder, 'manifest.jsonl'), 'rb') as f:
    lines = f.read().decode('utf-8').splitlines()
if len(lines) != expected:
    failures.append('%d manifest lines for %d tables' % (len(lines), expected))
single = folder.rstrip('/') + '.single'
for text in lines:
    m = json.loads(text)
    source = m['source']
    extra = []
    if form == 'sql' and m['target']:
        # The batch names each table by its path, as one database takes them all.
        extra = ['/TABLE=' + m['target'][:-len('.sql')].replace('/', '_')]
    run = subprocess.run([binary, source, single] + switches + extra, env=env,
                         capture_output=True)
    warnings = [l[len('ostrane: warning: '):] for l in run.stderr.decode('utf-8').splitlines()]
    status = m['status']
    if status == 'converted':
        with open(os.path.join(folder, m['target']), 'rb') as f:
            batch = f.read()
        with open(single, 'rb') as f:
            alone = f.read()
        if run.returncode != 0 or batch != alone:
            failures.append(source + ': differs from its single run')
        if warnings != m['warnings']:
            failures.append('%s: warnings %r, alone %r' % (source, m['warnings'], warnings))
        if form == 'json':
            lines_out = batch.count(b'\n')
        elif form == 'sql':
            copy = batch.split(b' FROM STDIN;\n', 1)[1]
            lines_out = 0 if copy.startswith(b'\\.\n') else copy.split(b'\n\\.\n', 1)[0].count(b'\n') + 1
        elif form == 'csv':
            lines_out = len(list(csv.reader(io.StringIO(batch.decode('utf-8'), newline='')))) - 1
        else:
            lines_out = batch.count(b'\r\n')
        if lines_out != m['written'] and not (form == 'plain' and lines_out > m['written']):
            failures.append('%s: %d written, %d in the output' % (source, m['written'], lines_out))
        if m['written'] != m['present'] - m['deleted']:
            failures.append(source + ': written is not present - deleted')
        with open(source, 'rb') as f:
            head = f.read(8)
        count = struct.unpack('<H', head[1:3])[0] if head[0] == 2 else struct.unpack('<I', head[4:8])[0]
        if count != m['records_in_header']:
            failures.append('%s: %d records in the header, manifest %d' % (source, count, m['records_in_header']))
    elif status == 'skipped':
        if run.returncode != 1 or not run.stdout.decode().endswith(' is not a dBase table\n'):
            failures.append(source + ': skipped, but alone ' + run.stdout.decode())
    elif run.returncode != 1:
        failures.append(source + ': failed, but not alone')
    if os.path.exists(single):
        os.remove(single)
print('\n'.join(failures[:50]))
sys.exit(1 if failures else 0)
)PY";

// The files below a folder, by relative path.
std::vector<std::pair<std::string, std::string>> FolderFiles(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string bytes = ReadFileBytes(entry.path().string());
        if (entry.path().filename() == "manifest.jsonl") bytes = NoSeconds(bytes);
        files.emplace_back(fs::relative(entry.path(), folder).string(), bytes);
    }
    std::sort(files.begin(), files.end());
    return files;
}

class CorpusBatch : public PythonCorpusTest {};

// For each of the four forms, the part's tables are converted with two jobs. The Python check then
// reruns every table alone, compares bytes, warnings and counts, and expects one manifest line per
// source.
TEST_P(CorpusBatch, EachOutputIsItsSingleRunsAndTheManifestCountsIt) {
    const CorpusPart& part = GetParam();
    TempDir dir;
    std::vector<std::string> sources;
    for (const std::string& table : part.Tables) sources.push_back(part.Corpus + "/" + table);
    const std::string check = dir.Write("check.py", CheckProgram);
    const auto batch = [&](const std::string& form, const std::string& jobs) {
        std::vector<std::string> arguments = sources;
        // The trailing slash marks the target as a folder; it is named by form and job count, so
        // each run writes to its own folder.
        arguments.push_back(dir.File(form + jobs) + "/");
        if (form != "plain") arguments.push_back("/" + form);
        arguments.push_back("/JOBS=" + jobs);
        return Ostrane(arguments);
    };
    for (const std::string form : {"plain", "csv", "json", "sql"}) {
        const ProcessResult run = batch(form, "2");
        EXPECT_EQ(run.ExitCode, 0) << form << ": " << run.Stderr;
        ProcessOptions options;
        // The check reruns the binary once per table, so it gets a longer timeout than a single
        // conversion.
        options.TimeoutSeconds = 300;
        const ProcessResult checked =
            RunProcess({"python3", check, OSTRANE_BINARY, dir.File(form + "2"), form,
                        std::to_string(sources.size())},
                       options);
        EXPECT_EQ(checked.ExitCode, 0) << form << ": " << checked.Stdout << checked.Stderr;
    }
    // The outputs do not depend on the number of tables at once.
    ASSERT_EQ(batch("json", "1").ExitCode, 0);
    EXPECT_EQ(FolderFiles(dir.File("json1")), FolderFiles(dir.File("json2")));
}

// One test instance runs per corpus part, each named by CorpusPartName.
INSTANTIATE_TEST_SUITE_P(Real, CorpusBatch, ::testing::ValuesIn(AllCorpusParts()), CorpusPartName);

} // namespace
} // namespace ostrane::test
