// Nothing is ever lost: an interrupted or failed run leaves the previous
// target as it was, no table is ever a target, and two runs into one target
// each leave a whole file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "support/Conversion.h"
#include "support/Process.h"
#include "support/TableBuilder.h"

extern char** environ;

namespace ostrane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char Previous[] = "the previous target\n";
// Every record builds a long text, so that a run lasts long enough to be
// interrupted at chosen moments while it writes.
constexpr char SlowFilter[] = "/FILTER=LENGTH(PADL([NAME], 100000)) > 0";

// Lines of 100 blank-padded bytes: the run writes its first lines (a full
// write buffer) long before the last of 20000 records.
std::string SlowTable(const TempDir& dir, int records) {
    TableBuilder builder(0x03);
    builder.Field("NAME", 'C', 100);
    for (int i = 0; i < records; ++i) builder.Row({"record " + std::to_string(i)});
    return builder.Write(dir.Path(), "big.dbf");
}

// The program started in the background (C locale), ended by the caller.
class Background {
public:
    explicit Background(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{OSTRANE_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        std::string locale = "LC_ALL=C";
        std::vector<char*> env{locale.data()};
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string_view(*e).starts_with("LC_ALL=")) continue;
            env.push_back(*e);
        }
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) throw std::runtime_error("cannot start the program");
    }
    ~Background() {
        if (pid_ > 0) Kill(SIGKILL);
    }
    // Sends the signal and waits: the wait status.
    int Kill(int signal) {
        ::kill(pid_, signal);
        return Wait();
    }
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
};

// The names in dir other than those given.
std::set<std::string> OtherEntries(const TempDir& dir, const std::set<std::string>& known) {
    std::set<std::string> others;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        if (!known.contains(name)) others.insert(name);
    }
    return others;
}

// The size of the one temporary file beside the target, -1 while there is
// none.
std::int64_t TemporarySize(const TempDir& dir) {
    for (const std::string& name : OtherEntries(dir, {"big.dbf", "out.txt"})) {
        std::error_code error;
        const auto size = fs::file_size(dir.File(name), error);
        if (!error) return std::int64_t(size);
    }
    return -1;
}

bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// SIGKILL, SIGTERM, SIGINT and SIGHUP at the start, once the temporary file
// exists, and once lines have reached it: the previous target is unchanged.
// Only SIGKILL, which no program can answer, may leave the temporary file,
// named ".<target>.ostrane-<pid>-<n>" beside the target.
TEST(Safety, InterruptedRunLeavesThePreviousTarget) {
    TempDir dir;
    const std::string table = SlowTable(dir, 20000);
    const std::string target = dir.File("out.txt");
    struct Moment {
        const char* Name;
        std::function<bool()> Reached;
    };
    const Moment moments[] = {
        {"at once", [] { return true; }},
        {"temporary file created", [&] { return TemporarySize(dir) >= 0; }},
        {"lines written", [&] { return TemporarySize(dir) > 0; }},
    };
    for (const int signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
        for (const Moment& moment : moments) {
            const std::string title = std::string(strsignal(signal)) + ", " + moment.Name;
            WriteFileBytes(target, Previous);
            Background run({table, target, SlowFilter});
            ASSERT_TRUE(WaitFor(moment.Reached)) << title;
            const int status = run.Kill(signal);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << title;
            EXPECT_EQ(ReadFileBytes(target), Previous) << title;
            for (const std::string& left : OtherEntries(dir, {"big.dbf", "out.txt"})) {
                EXPECT_EQ(signal, SIGKILL) << title << " left " << left;
                EXPECT_TRUE(left.starts_with(".out.txt.ostrane-")) << left;
                fs::remove(dir.File(left));
            }
        }
    }
}

// Two runs into the same target at once: each writes its own temporary
// file, so the target is one whole output, never a mix.
TEST(Safety, TwoRunsIntoOneTargetLeaveOneWholeFile) {
    TempDir dir;
    const std::string table = SlowTable(dir, 1500);
    const std::string withHeader = Convert(table, dir.File("a.txt"), {"/H", SlowFilter}).Target;
    const std::string plain = Convert(table, dir.File("b.txt"), {SlowFilter}).Target;
    ASSERT_NE(withHeader, plain);
    const std::string target = dir.File("out.txt");
    Background first({table, target, "/H", SlowFilter});
    Background second({table, target, SlowFilter});
    const int firstStatus = first.Wait();
    const int secondStatus = second.Wait();
    EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0);
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0);
    const std::string result = ReadFileBytes(target);
    EXPECT_TRUE(result == withHeader || result == plain) << result.size() << " bytes";
    EXPECT_EQ(OtherEntries(dir, {"big.dbf", "a.txt", "b.txt", "out.txt"}), std::set<std::string>{});
}

// Tables, their memo and code page files, containers and indexes are never
// targets; nor is a file whose first bytes are a table header, whatever its
// name.  Each is refused before anything is written, and stays as it was.
TEST(Safety, NoTableOrFileTheRunReadsIsEverATarget) {
    TempDir dir;
    const std::string table = TableBuilder(0x83)
                                  .Field("NAME", 'C', 8)
                                  .Field("NOTE", 'M', 10)
                                  .Row({"Ann", "          "})
                                  .Write(dir.Path(), "people.dbf");
    dir.Write("people.dbt", std::string(512, '\0'));
    dir.Write("people.cpg", "1252\n");
    dir.Write("other.CDX", "index bytes");
    dir.Write("shop.dbc", "container bytes");
    const std::string headerBytes = ReadFileBytes(table);
    dir.Write("backup", headerBytes); // a table under a name of no kind
    // A dBase 7 table, whose descriptors are 48 bytes with 32-byte names.
    dir.Write(
        "backup7",
        ReadFileBytes(TableBuilder(0x8C).Field("AMOUNT", 'N', 8).Write(dir.Path(), "seven.dbf")));
    for (const char* name : {"people.dbf", "people.dbt", "PEOPLE.CPG", "people.cpg", "other.CDX",
                             "shop.dbc", "backup", "backup7"}) {
        const std::string target = dir.File(name);
        const bool exists = fs::exists(target);
        const std::string before = exists ? ReadFileBytes(target) : "";
        const Conversion run = Convert(table, target, {"/H"});
        EXPECT_EQ(run.Process.ExitCode, 1) << name;
        EXPECT_EQ(run.Process.Stdout, "EFCreateError: Cannot create file " + target + "\n");
        EXPECT_TRUE(run.Process.Stderr.starts_with("ostrane: " + target + ": ")) << name;
        EXPECT_EQ(fs::exists(target), exists) << name;
        if (exists) {
            EXPECT_EQ(ReadFileBytes(target), before) << name;
        }
    }
    // A text file, even one named like a table's output before, is replaced.
    dir.Write("out.txt", "old lines\r\n");
    const Conversion fine = Convert(table, dir.File("out.txt"), {"/H"});
    EXPECT_EQ(fine.Process.ExitCode, 0) << fine.Process.Stdout;
    EXPECT_EQ(fine.Target, "NAME\tNOTE\r\nAnn     \t\r\n");
}

// "ostrane *.dbf out.txt" and "ostrane a.dbf b.dbf" in a folder of tables
// change no table.
TEST(Safety, ShellPatternsOverTablesChangeNoTable) {
    TempDir dir;
    std::vector<std::string> tables;
    for (const char* name : {"a.dbf", "b.dbf", "c.dbf"}) {
        tables.push_back(TableBuilder(0x03).Field("N", 'C', 8).Row({name}).Write(dir.Path(), name));
    }
    std::vector<std::string> before;
    for (const std::string& table : tables) before.push_back(ReadFileBytes(table));
    ProcessOptions options;
    options.WorkingDirectory = dir.Path();
    options.Environment = {{"LC_ALL", "C"}};
    const ProcessResult pattern =
        RunProcess({"sh", "-c", "\"$0\" *.dbf out.txt /H", OSTRANE_BINARY}, options);
    EXPECT_EQ(pattern.ExitCode, 2);
    EXPECT_EQ(pattern.Stdout, "");
    EXPECT_TRUE(pattern.Stderr.starts_with(
        "ostrane: 4 files named (a.dbf, b.dbf, c.dbf, out.txt); several tables go into a "
        "folder: name one that exists or end its name with /. Nothing was written\nostrane "
        "<source.dbf> <target.txt>"))
        << pattern.Stderr;
    EXPECT_FALSE(fs::exists(dir.File("out.txt")));

    const ProcessResult pair = RunProcess({OSTRANE_BINARY, "a.dbf", "b.dbf"}, options);
    EXPECT_EQ(pair.ExitCode, 1);
    EXPECT_EQ(pair.Stdout, "EFCreateError: Cannot create file b.dbf\n");
    for (std::size_t i = 0; i < tables.size(); ++i)
        EXPECT_EQ(ReadFileBytes(tables[i]), before[i]) << tables[i];
}

// The replaced target keeps its permissions; one protected from writing is
// not replaced.
TEST(Safety, ATargetKeepsItsPermissions) {
    TempDir dir;
    const std::string table = SmithTable(dir);
    const std::string target = dir.File("out.txt");
    WriteFileBytes(target, Previous);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const Conversion run = Convert(table, target);
    EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Stdout;
    EXPECT_EQ(run.Target, "Smith     \t42\t1\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    WriteFileBytes(target, Previous);
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const Conversion refused = Convert(table, target);
    EXPECT_EQ(refused.Process.ExitCode, 1);
    EXPECT_EQ(refused.Process.Stderr, "ostrane: " + target + ": Permission denied\n");
    EXPECT_EQ(ReadFileBytes(target), Previous);
}

// A close that fails (as some file systems report a failed write only
// there) fails the run: the reason is named and the previous target stays.
TEST(Safety, FailingCloseFailsTheRun) {
    TempDir dir;
    const std::string target = dir.File("out.txt");
    WriteFileBytes(target, Previous);
    ProcessOptions options;
    options.Environment = {{"LC_ALL", "C"},
                           {"LD_PRELOAD", OSTRANE_CLOSE_FAILS_SHIM},
                           {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}};
    const ProcessResult r = RunProcess({OSTRANE_BINARY, SmithTable(dir), target}, options);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Stdout, "EWriteError: Stream write error\n");
    EXPECT_EQ(r.Stderr, "ostrane: " + target + ": Input/output error\n");
    EXPECT_EQ(ReadFileBytes(target), Previous);
    EXPECT_EQ(OtherEntries(dir, {"smith.dbf", "out.txt"}), std::set<std::string>{});
}

} // namespace
} // namespace ostrane::test
