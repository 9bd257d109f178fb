#include "support/PostgresServer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ostrane::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The superuser that initdb makes, and the one psql connects as.
constexpr char SuperUser[] = "ostrane";
// Debian keeps the server programs of each version here, off the PATH.
constexpr char DebianVersions[] = "/usr/lib/postgresql";
constexpr int StartSeconds = 120;

bool IsProgram(const fs::path& path) {
    return access(path.c_str(), X_OK) == 0;
}

bool HoldsServer(const fs::path& folder) {
    return IsProgram(folder / "initdb") && IsProgram(folder / "postgres");
}

// The folder of initdb and postgres: the first on the PATH (where dnf puts
// them), else the newest of Debian's versions; empty when there is none.
std::string ProgramFolder() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(':'), rest.size());
        const fs::path folder(rest.substr(0, end));
        if (!folder.empty() && HoldsServer(folder)) return folder.string();
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    std::error_code error;
    int newest = -1;
    std::string found;
    for (const auto& entry : fs::directory_iterator(DebianVersions, error)) {
        const std::string name = entry.path().filename().string();
        const int version = std::atoi(name.c_str());
        if (version > newest && HoldsServer(entry.path() / "bin")) {
            newest = version;
            found = (entry.path() / "bin").string();
        }
    }
    return found;
}

// Who runs initdb and the server: they refuse root, so a root test program
// hands them to the account the package made, else to nobody.
struct Account {
    bool Switch = false;
    uid_t Uid = 0;
    gid_t Gid = 0;
};

Account ServerAccount() {
    if (geteuid() != 0) return {};
    for (const char* name : {"postgres", "nobody"})
        if (const passwd* entry = getpwnam(name); entry != nullptr)
            return {true, entry->pw_uid, entry->pw_gid};
    throw std::runtime_error(
        "the tests run as root, and there is no user postgres or nobody to run PostgreSQL as");
}

// What a child of Spawn gets: its arguments, environment and the file
// descriptor its output goes to, all made before the fork.
struct ChildPlan {
    std::vector<std::string> Arguments;
    std::vector<std::string> Environment;
    Account RunAs;
    int Log = -1;
    std::string Folder;
    bool DieWithParent = false;
};

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts a child under the plan; only system calls after the fork.  A child
// that cannot become its account or start exits with 126 or 127.
pid_t Spawn(ChildPlan plan) {
    std::vector<char*> argv = Pointers(plan.Arguments);
    std::vector<char*> envp = Pointers(plan.Environment);
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid > 0) {
        if (input >= 0) close(input);
        return pid;
    }
    if (plan.RunAs.Switch &&
        (setgroups(0, nullptr) != 0 || setgid(plan.RunAs.Gid) != 0 || setuid(plan.RunAs.Uid) != 0))
        _exit(126);
    // Set after the change of user, which would clear it.
    if (plan.DieWithParent) prctl(PR_SET_PDEATHSIG, SIGQUIT);
    if (dup2(input, STDIN_FILENO) < 0 || dup2(plan.Log, STDOUT_FILENO) < 0 ||
        dup2(plan.Log, STDERR_FILENO) < 0 || chdir(plan.Folder.c_str()) != 0)
        _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

// The child's exit status once it has ended, or nothing while it runs.
std::optional<int> Ended(pid_t pid) {
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<int> EndedWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (auto status = Ended(pid)) return status;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The end of a log, for the message of a failed start.
std::string LogTail(const std::string& path) {
    std::string text;
    try {
        text = ReadFileBytes(path);
    } catch (const std::runtime_error&) {
        return "(no log)";
    }
    constexpr std::size_t Tail = 2000;
    return text.size() > Tail ? text.substr(text.size() - Tail) : text;
}

std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (std::string_view(*entry).rfind("LC_ALL=", 0) != 0) env.emplace_back(*entry);
    env.emplace_back("LC_ALL=C");
    return env;
}

// Reads one backslash escape of COPY's text format at text[at] (after the
// backslash) and returns the byte; moves `at` past it.
char Unescape(std::string_view text, std::size_t& at) {
    static constexpr std::pair<char, char> Letters[] = {{'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                                        {'r', '\r'}, {'t', '\t'}, {'v', '\v'}};
    if (at >= text.size()) throw std::runtime_error("COPY text ends in a backslash");
    const char letter = text[at++];
    for (const auto& [name, byte] : Letters)
        if (letter == name) return byte;
    // At most `most` digits of the base.
    auto digits = [&](int base, std::size_t most) {
        unsigned value = 0;
        const char* first = text.data() + at;
        const auto [end, error] =
            std::from_chars(first, first + std::min(most, text.size() - at), value, base);
        if (error != std::errc()) throw std::runtime_error("COPY text has a malformed escape");
        at += std::size_t(end - first);
        return char(value);
    };
    if (letter >= '0' && letter <= '7') {
        --at;
        return digits(8, 3);
    }
    if (letter == 'x') return digits(16, 2);
    return letter; // \\ and any other character stand for themselves
}

SqlRow ParseCopyLine(std::string_view line) {
    SqlRow row;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = std::min(line.find('\t', at), line.size());
        const std::string_view field = line.substr(at, end - at);
        if (field == "\\N") {
            row.emplace_back();
        } else {
            std::string value;
            for (std::size_t i = 0; i < field.size();) {
                const char c = field[i++];
                value += c == '\\' ? Unescape(field, i) : c;
            }
            row.emplace_back(std::move(value));
        }
        if (end == line.size()) return row;
        at = end + 1;
    }
}

// Server folders are /tmp/<FolderPrefix>XXXXXX, each with the process id
// of the test program that made it in a file.
constexpr char FolderPrefix[] = "ostrane-pg-";
constexpr char OwnerFile[] = "owner";

// A process that has ended but was not waited for yet (its parent died too,
// and the container's first process reaps nothing) still answers kill.
bool IsRunning(pid_t pid) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return false;
    std::string stat;
    try {
        stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    } catch (const std::runtime_error&) {
        return true;
    }
    const std::size_t state = stat.rfind(')');
    return state == std::string::npos || stat.compare(state, 3, ") Z") != 0;
}

// Removes the folders of test programs that died without cleaning up (their
// servers died with them).
void RemoveAbandonedFolders() {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/tmp", error)) {
        if (entry.path().filename().string().rfind(FolderPrefix, 0) != 0) continue;
        std::string owner;
        try {
            owner = ReadFileBytes((entry.path() / OwnerFile).string());
        } catch (const std::runtime_error&) {
            continue; // being made, or not ours
        }
        const pid_t pid = std::atoi(owner.c_str());
        if (pid > 0 && !IsRunning(pid)) fs::remove_all(entry.path(), error);
    }
}

// Why the shared server could not start.
std::string& SharedFailure() {
    static std::string text;
    return text;
}

// A file descriptor that closes itself.
struct Descriptor {
    int Fd;
    explicit Descriptor(int fd) : Fd(fd) {}
    ~Descriptor() {
        if (Fd >= 0) close(Fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

} // namespace

std::vector<SqlRow> ParseCopyText(std::string_view text) {
    std::vector<SqlRow> rows;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            throw std::runtime_error("COPY text lacks its last line end");
        rows.push_back(ParseCopyLine(text.substr(0, end)));
        text.remove_prefix(end + 1);
    }
    return rows;
}

PostgresServer::PostgresServer() {
    programs_ = ProgramFolder();
    if (programs_.empty())
        throw std::runtime_error(
            std::string("PostgreSQL is not installed (no initdb and postgres on "
                        "the PATH or in ") +
            DebianVersions + "/*/bin; tools/deps.sh tests installs it)");
    try {
        Start();
    } catch (...) {
        Stop();
        throw;
    }
}

PostgresServer::~PostgresServer() {
    Stop();
}

// The folder is under /tmp, not $TMPDIR: the account of the server must
// reach it, and a socket's path may not be longer than about 100 bytes.
void PostgresServer::Start() {
    const Account account = ServerAccount();
    RemoveAbandonedFolders();
    std::string pattern = std::string("/tmp/") + FolderPrefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a folder for PostgreSQL");
    folder_ = pattern;
    WriteFileBytes(folder_ + "/" + OwnerFile, std::to_string(getpid()));
    if (account.Switch && chown(folder_.c_str(), account.Uid, account.Gid) != 0)
        throw std::runtime_error("cannot hand " + folder_ + " to PostgreSQL's user");

    const std::string log = folder_ + "/server.log";
    const Descriptor logFile(open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (logFile.Fd < 0) throw std::runtime_error("cannot create " + log);
    const std::string data = folder_ + "/data";
    ChildPlan initdb{{programs_ + "/initdb", "-D", data, "-U", SuperUser, "-A", "trust", "-E",
                      "UTF8", "--locale=C", "--no-sync"},
                     ChildEnvironment(),
                     account,
                     logFile.Fd,
                     folder_};
    const pid_t initdbPid = Spawn(initdb);
    const auto status = EndedWithin(initdbPid, std::chrono::seconds(StartSeconds));
    if (!status) {
        kill(initdbPid, SIGKILL);
        waitpid(initdbPid, nullptr, 0);
    }
    if (status != 0) throw std::runtime_error("initdb failed: " + LogTail(log));

    ChildPlan server = initdb;
    server.Arguments = {programs_ + "/postgres",
                        "-D",
                        data,
                        "-k",
                        folder_,
                        "-c",
                        "listen_addresses=",
                        "-c",
                        "fsync=off",
                        "-c",
                        "full_page_writes=off",
                        "-c",
                        "synchronous_commit=off"};
    server.DieWithParent = true;
    server_ = Spawn(server);
    WaitUntilReady();
}

void PostgresServer::WaitUntilReady() {
    const auto deadline = Clock::now() + std::chrono::seconds(StartSeconds);
    for (;;) {
        if (Ended(server_)) {
            server_ = -1;
            throw std::runtime_error("the PostgreSQL server stopped: " +
                                     LogTail(folder_ + "/server.log"));
        }
        if (Psql("postgres", {"-c", "SELECT 1"}, {}, 10).ExitCode == 0) return;
        if (Clock::now() >= deadline)
            throw std::runtime_error("the PostgreSQL server did not start: " +
                                     LogTail(folder_ + "/server.log"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// SIGQUIT is the immediate shutdown (pg_ctl stop -m immediate): nothing to
// keep, so nothing to write.
void PostgresServer::Stop() {
    if (server_ > 0) {
        kill(server_, SIGQUIT);
        if (!EndedWithin(server_, std::chrono::seconds(30))) {
            kill(server_, SIGKILL);
            waitpid(server_, nullptr, 0);
        }
        server_ = -1;
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        folder_.clear();
    }
}

PostgresServer* PostgresServer::Shared() {
    static const std::unique_ptr<PostgresServer> server = []() -> std::unique_ptr<PostgresServer> {
        try {
            return std::make_unique<PostgresServer>();
        } catch (const std::exception& error) {
            SharedFailure() = error.what();
            return nullptr;
        }
    }();
    return server.get();
}

const std::string& PostgresServer::WhyNoShared() {
    Shared();
    return SharedFailure();
}

std::string PostgresServer::CreateDatabase() {
    const std::string name = "test_" + std::to_string(++databases_);
    const ProcessResult made = Psql("postgres", {"-c", "CREATE DATABASE " + name});
    if (made.ExitCode != 0) throw std::runtime_error("CREATE DATABASE failed: " + made.Stderr);
    return name;
}

ProcessResult PostgresServer::Psql(const std::string& database,
                                   const std::vector<std::string>& arguments,
                                   const std::string& input, int timeoutSeconds) const {
    const std::string psql = IsProgram(fs::path(programs_) / "psql") ? programs_ + "/psql" : "psql";
    std::vector<std::string> argv{psql,    "-X", "-q",      "-v", "ON_ERROR_STOP=1", "-h",
                                  folder_, "-U", SuperUser, "-d", database};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessOptions options;
    options.Environment = ClientEnvironment(database);
    options.Environment.emplace_back("LC_ALL", "C");
    options.Unset = {"PGOPTIONS", "PGSERVICE", "PGPASSWORD", "PGTZ"};
    options.Stdin = input;
    options.TimeoutSeconds = timeoutSeconds;
    return RunProcess(argv, options);
}

ProcessResult PostgresServer::RunFile(const std::string& database, const std::string& path,
                                      const std::string& input) const {
    return Psql(database, {"-f", path}, input);
}

std::vector<std::pair<std::string, std::string>>
PostgresServer::ClientEnvironment(const std::string& database) const {
    return {{"PGHOST", folder_},
            {"PGUSER", SuperUser},
            {"PGDATABASE", database},
            {"PGCLIENTENCODING", "UTF8"},
            {"PGDATESTYLE", "ISO"}};
}

std::vector<SqlRow> PostgresServer::Query(const std::string& database,
                                          const std::string& query) const {
    const ProcessResult result = Psql(database, {"-c", "COPY (" + query + ") TO STDOUT"});
    if (result.ExitCode != 0) throw std::runtime_error(query + ": " + result.Stderr);
    return ParseCopyText(result.Stdout);
}

} // namespace ostrane::test
