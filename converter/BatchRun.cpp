/*
 * Converts the tables of a plan, each in its own forked child, and reports the results. RunBatch
 * plans the run, creates the folders, and gives tables whose output repeats another's an error
 * outcome without running them. ConvertEach then drives WorkerPool, which keeps up to jobs
 * children running, polls each child's result pipe and its combined stdout/stderr pipe, and reaps
 * a child once both pipes have closed. Each child sends its TableOutcome as length-prefixed
 * fields; if the parent cannot decode them, it builds an error from the exit status. The outcomes
 * go into a manifest in plan order and into a one-line summary.
 */
#include "converter/BatchRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>

#include "converter/BatchPlan.h"
#include "converter/Driver.h"
#include "converter/Manifest.h"
#include "converter/Progress.h"
#include "converter/Warnings.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/SignalCleanup.h"
#include "platform/TargetFile.h"

namespace ostrane {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// One table, in the process that converts it

std::string ErrorText(std::string_view className, std::string_view message,
                      std::string_view reason = {}) {
    // Builds "Class: message (reason)", leaving out the parenthesis when reason is empty. For
    // example, ("EDBFError", "bad", "x") gives "EDBFError: bad (x)".
    std::string text(className);
    text.append(": ").append(message);
    if (!reason.empty()) text.append(" (").append(reason).append(")");
    return text;
}

// The reader's verdict on a file whose header is no table's.
bool SaysNotATable(const Exception& error) {
    // The message formatted with an empty name is its fixed text, which the reader's error must
    // end with.
    const std::string ending = FormatMessage(msg::NotADBaseTable, "");
    return std::string_view(error.ClassName()) == "EDBFError" && error.Message().ends_with(ending);
}

std::string NotATableError(const std::string& source) {
    return ErrorText("EDBFError", FormatMessage(msg::NotADBaseTable, source));
}

// A file too short for a header: a table's own run stops before reading.
bool TooShortForATable(const std::string& path) {
    struct stat st {};
    // Only an existing regular file can count as too short. A failed stat or any other kind of
    // file gives false, leaving the problem to the conversion.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_size < std::int64_t(TDBFHeader::StoredSize);
}

// Status is set to Converted only on success and to Skipped only for a not-a-table error;
// otherwise it keeps its default. ERecordError is caught first, so its message includes the
// record. Exceptions of other types propagate.
void Convert(const ConvertSettings& settings, TA& ta, TableOutcome& outcome) {
    try {
        ConvertTable(ta, settings, outcome.Counts);
        outcome.Status = TableStatus::Converted;
    } catch (const ERecordError& e) {
        outcome.Error = ErrorText(e.ClassName(), e.MessageWithRecord(), e.SystemReason());
    } catch (const Exception& e) {
        if (SaysNotATable(e)) outcome.Status = TableStatus::Skipped;
        outcome.Error = ErrorText(e.ClassName(), e.Message(), e.SystemReason());
    } catch (const std::bad_alloc&) {
        outcome.Error = ErrorText("EOutOfMemory", msg::OutOfMemory);
    } catch (const std::exception& e) {
        outcome.Error = ErrorText("Exception", e.what());
    }
}

// The checks run in order: a missing file gives SourceNotFound, a file too short for a header is
// skipped, and only then is the table converted.
TableOutcome ConvertOne(const ConvertSettings& base, const BatchTable& table) {
    TableOutcome outcome;
    if (!FileExists(table.Source)) {
        outcome.Error = msg::SourceNotFound;
        return outcome;
    }
    if (TooShortForATable(table.Source)) {
        outcome.Status = TableStatus::Skipped;
        outcome.Error = NotATableError(table.Source);
        return outcome;
    }
    // Each table gets its own copy of the shared settings, with its source, target and table name
    // filled in.
    ConvertSettings settings = base;
    settings.SourceName = table.Source;
    settings.TargetName = table.Target;
    settings.TableName = table.TableName;
    TA ta;
    ta.FilterText = settings.FilterText;
    Convert(settings, ta, outcome);
    outcome.CodePage = ta.Reader->TextCodePageUsed();
    return outcome;
}

// ---------------------------------------------------------------------------
// The outcome on its way to the parent: fields as "<length>:<bytes>".

void PutField(std::string& out, std::string_view field) {
    // For example, "abc" becomes "3:abc". The length prefix lets a field hold colons or newlines.
    out.append(std::to_string(field.size())).append(":").append(field);
}

void PutNumber(std::string& out, std::int64_t number) {
    PutField(out, std::to_string(number));
}

// The field order is status, four counts, code page, code-page source, error. Decode reads the
// same order, so both must change together.
std::string Encode(const TableOutcome& outcome) {
    std::string out;
    PutNumber(out, std::int64_t(outcome.Status));
    for (const std::int64_t count : {outcome.Counts.HeaderRecords, outcome.Counts.Present,
                                     outcome.Counts.Deleted, outcome.Counts.Written})
        PutNumber(out, count);
    PutNumber(out, outcome.CodePage.CodePage);
    PutNumber(out, std::int64_t(outcome.CodePage.Source));
    PutField(out, outcome.Error);
    return out;
}

class FieldReader {
public:
    explicit FieldReader(std::string_view bytes) : rest_(bytes) {}
    // Fails when there is no colon, when the length is not all digits, or when the length exceeds
    // what remains. On success the field is consumed. For example, "3:abc2:10" yields "abc" and
    // then "10".
    bool Next(std::string_view& field) {
        const std::size_t colon = rest_.find(':');
        std::size_t length = 0;
        if (colon == std::string_view::npos) return false;
        const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + colon, length);
        if (error != std::errc() || end != rest_.data() + colon ||
            length > rest_.size() - colon - 1)
            return false;
        field = rest_.substr(colon + 1, length);
        rest_.remove_prefix(colon + 1 + length);
        return true;
    }
    // The value is assigned before the check, so on failure number still changes. Number must be
    // constructible from int64_t; enums qualify.
    template <class Number> bool Next(Number& number) {
        std::string_view field;
        std::int64_t value = 0;
        if (!Next(field)) return false;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        number = Number(value);
        return error == std::errc() && end == field.data() + field.size();
    }

private:
    std::string_view rest_;
};

// Reading stops at the first bad field, and Error gets whatever was read, possibly nothing. On
// false, the caller discards the partial outcome.
bool Decode(std::string_view bytes, TableOutcome& outcome) {
    FieldReader reader(bytes);
    std::string_view error;
    const bool whole = reader.Next(outcome.Status) && reader.Next(outcome.Counts.HeaderRecords) &&
                       reader.Next(outcome.Counts.Present) && reader.Next(outcome.Counts.Deleted) &&
                       reader.Next(outcome.Counts.Written) &&
                       reader.Next(outcome.CodePage.CodePage) &&
                       reader.Next(outcome.CodePage.Source) && reader.Next(error);
    outcome.Error = error;
    return whole;
}

// ---------------------------------------------------------------------------
// The processes

void WriteAll(int fd, std::string_view bytes) {
    // Retries on EINTR. Any other error, or a write of zero bytes, gives up silently; the parent
    // then receives a short result and treats the child's end as abnormal.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(std::size_t(n));
    }
}

// The child: its standard output and error go to the parent, which tells
// its warnings apart; the outcome follows on a pipe of its own.  It dies
// with the parent, removing its unfinished target as on SIGTERM.
[[noreturn]] void RunChild(const ConvertSettings& settings, const BatchTable& table, int resultFd,
                           int outputFd) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::dup2(outputFd, STDOUT_FILENO);
    ::dup2(outputFd, STDERR_FILENO);
    ::close(outputFd);
    // The parent's progress line is not this process's to erase.
    SetTransientLineEraser({});
    SetLineToEraseOnSignal(STDERR_FILENO, 0);
    const TableOutcome outcome = ConvertOne(settings, table);
    // Everything the child printed is flushed before its outcome is sent. _exit then skips
    // destructors and atexit handlers, so buffers inherited from the parent are not flushed a
    // second time.
    std::fflush(nullptr);
    WriteAll(resultFd, Encode(outcome));
    ::_exit(0);
}

double Now() {
    return ProgressMeter::NowSeconds();
}

struct Pipe {
    int Read = -1, Write = -1;
};

Pipe OpenPipe() {
    int fds[2];
    // O_CLOEXEC keeps these descriptors from passing through any exec. A failure is thrown as
    // EFCreateError carrying errno.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        EFCreateError error(FormatMessage(msg::CannotCreateFile, "pipe"));
        error.SetSystemReason(FileReason("pipe", errno));
        throw error;
    }
    return {fds[0], fds[1]};
}

// A table being converted by a child.
struct Worker {
    pid_t Pid = -1;
    // Index into the pool's tables, handed back to done.
    std::size_t Table = 0;
    int ResultFd = -1, OutputFd = -1;
    std::string Result, Output;
    // Start time of the conversion, used to compute the outcome's Seconds.
    double Start = 0;

    // Both pipes have reached end of file. Only then is the child reaped, so its outcome is
    // complete.
    bool Drained() const { return ResultFd < 0 && OutputFd < 0; }
};

// Reads what is there; closes the descriptor at its end.
void ReadSome(int& fd, std::string& into) {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        ::close(fd);
        fd = -1;
        return;
    }
    into.append(buffer, std::size_t(n));
}

// What the child said on standard error, warning by warning; any other line
// as it is.
std::vector<std::string> WarningsOf(const std::string& output) {
    // Splits on '\n', strips WarningPrefix where a line starts with it, and drops empty lines. A
    // final line without '\n' is kept.
    std::vector<std::string> warnings;
    std::size_t at = 0;
    while (at < output.size()) {
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        std::string_view line(output.data() + at, end - at);
        if (line.starts_with(WarningPrefix)) line.remove_prefix(WarningPrefix.size());
        if (!line.empty()) warnings.emplace_back(line);
        at = end + 1;
    }
    return warnings;
}

// The outcome of a child that ended without telling it.
std::string AbnormalEnd(int status) {
    // Reports the signal number and the system's name for it; otherwise the exit status. A child
    // that ran to _exit(0) without a decodable result shows status 0.
    if (WIFSIGNALED(status))
        return ErrorText("Exception", "the conversion ended by signal " +
                                          std::to_string(WTERMSIG(status)) + " (" +
                                          strsignal(WTERMSIG(status)) + ")");
    return ErrorText("Exception", "the conversion ended with exit status " +
                                      std::to_string(WEXITSTATUS(status)));
}

TableOutcome OutcomeOf(const Worker& worker, int status) {
    TableOutcome outcome;
    // A failed Decode may have filled some fields, so the outcome is reset before the error is
    // set. Warnings and Seconds are filled in either way.
    if (!Decode(worker.Result, outcome)) {
        outcome = TableOutcome();
        outcome.Error = AbnormalEnd(status);
    }
    outcome.Warnings = WarningsOf(worker.Output);
    outcome.Seconds = Now() - worker.Start;
    return outcome;
}

unsigned ProcessorCount() {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    // A sysconf failure or a count of zero gives 1 job.
    return count > 0 ? unsigned(count) : 1u;
}

// Runs the plan's tables in children, at most `jobs` at once; done(i,
// outcome) as each one ends.
class WorkerPool {
public:
    WorkerPool(const ConvertSettings& settings, const std::vector<BatchTable>& tables,
               unsigned jobs)
        : settings_(settings), tables_(tables), jobs_(jobs) {}

    // Each round fills the free slots, blocks in poll, then reaps the drained workers. done runs
    // in completion order, not plan order. The index i advances only when nothing is erased.
    template <class Done> void Run(const Done& done) {
        std::size_t next = 0;
        while (next < tables_.size() || !running_.empty()) {
            while (running_.size() < jobs_ && next < tables_.size()) Start(next++);
            WaitForOutput();
            for (std::size_t i = 0; i < running_.size();) {
                if (!running_[i].Drained()) {
                    ++i;
                    continue;
                }
                int status = 0;
                // Both pipes have closed, so the child is at or near its exit. The blocking wait
                // is retried on EINTR.
                while (::waitpid(running_[i].Pid, &status, 0) < 0 && errno == EINTR) {
                }
                done(running_[i].Table, OutcomeOf(running_[i], status));
                running_.erase(running_.begin() + std::ptrdiff_t(i));
            }
        }
    }

private:
    void Start(std::size_t table) {
        const Pipe result = OpenPipe();
        const Pipe output = OpenPipe();
        // Nothing buffered is written twice, by the parent and by the child.
        std::fflush(nullptr);
        // Start is taken before the fork, so Seconds includes the child's setup.
        Worker worker{-1, table, result.Read, output.Read, {}, {}, Now()};
        worker.Pid = ::fork();
        // The child closes the read ends, and RunChild never returns.
        if (worker.Pid == 0) {
            ::close(result.Read);
            ::close(output.Read);
            RunChild(settings_, tables_[table], result.Write, output.Write);
        }
        ::close(result.Write);
        ::close(output.Write);
        // On fork failure, the read ends are closed too, and the error is thrown out of Run.
        if (worker.Pid < 0) {
            ::close(result.Read);
            ::close(output.Read);
            EFCreateError error(FormatMessage(msg::CannotCreateFile, "process"));
            error.SetSystemReason(FileReason("fork", errno));
            throw error;
        }
        running_.push_back(std::move(worker));
    }

    // The pollfd list is rebuilt each round, holding pointers into running_, which stays unchanged
    // during this call. poll waits without a timeout. A hang-up also sets revents, so ReadSome
    // then reads end of file and closes.
    void WaitForOutput() {
        std::vector<pollfd> fds;
        std::vector<std::pair<int*, std::string*>> targets;
        for (Worker& worker : running_) {
            if (worker.ResultFd >= 0) {
                fds.push_back({worker.ResultFd, POLLIN, 0});
                targets.emplace_back(&worker.ResultFd, &worker.Result);
            }
            if (worker.OutputFd >= 0) {
                fds.push_back({worker.OutputFd, POLLIN, 0});
                targets.emplace_back(&worker.OutputFd, &worker.Output);
            }
        }
        if (fds.empty()) return;
        if (::poll(fds.data(), fds.size(), -1) < 0) return; // EINTR: the caller comes back
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents != 0) ReadSome(*targets[i].first, *targets[i].second);
        }
    }

    // Held by reference: the settings and the tables must outlive the pool.
    const ConvertSettings& settings_;
    const std::vector<BatchTable>& tables_;
    unsigned jobs_;
    std::vector<Worker> running_;
};

// ---------------------------------------------------------------------------
// The report

struct Tally {
    std::size_t Converted = 0, Failed = 0, Skipped = 0;
    std::int64_t Records = 0;
    // Tables with an outcome so far, of any status.
    std::size_t Done() const { return Converted + Failed + Skipped; }
};

void ReportOutcome(const BatchTable& table, const TableOutcome& outcome) {
    // Warnings are always passed on. The error is printed only for a failed or skipped table.
    for (const std::string& warning : outcome.Warnings) Warn(table.Source + ": " + warning);
    if (outcome.Status == TableStatus::Failed) Inform(table.Source + ": " + outcome.Error);
    if (outcome.Status == TableStatus::Skipped)
        Inform(table.Source + ": skipped, " + outcome.Error);
}

void Count(Tally& tally, const TableOutcome& outcome) {
    switch (outcome.Status) {
    case TableStatus::Converted: ++tally.Converted; break;
    case TableStatus::Failed: ++tally.Failed; break;
    case TableStatus::Skipped: ++tally.Skipped; break;
    }
    // Records sums Written over every table, whatever its status.
    tally.Records += outcome.Counts.Written;
}

std::string ProgressText(const Tally& tally, std::size_t tables) {
    // For example, "3 of 10 tables, 1500 records".
    return std::to_string(tally.Done()) + " of " + std::to_string(tables) + " tables, " +
           std::to_string(tally.Records) + " records";
}

std::string SummaryText(const Tally& tally, const std::string& manifest) {
    // For example, "1 table converted, 0 failed, 2 skipped; the manifest is out/manifest" when
    // ManifestName is "manifest".
    return std::to_string(tally.Converted) + (tally.Converted == 1 ? " table" : " tables") +
           " converted, " + std::to_string(tally.Failed) + " failed, " +
           std::to_string(tally.Skipped) + " skipped; the manifest is " + manifest;
}

void WriteManifest(const std::string& path, const std::vector<BatchTable>& tables,
                   const std::vector<TableOutcome>& outcomes) {
    TargetFile manifest(path);
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const std::string line = ManifestLine(tables[i], outcomes[i]);
        manifest.Stream().Write(line.data(), line.size());
    }
    manifest.Commit();
}

void CreateFolder(const std::string& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    // An existing folder is accepted. A path that exists as something other than a folder reports
    // ENOTDIR.
    if (error || !fs::is_directory(folder)) {
        EFCreateError failure(FormatMessage(msg::CannotCreateFile, folder));
        failure.SetSystemReason(FileReason(folder, error ? error.value() : ENOTDIR));
        throw failure;
    }
}

// The folders of the outputs, made before the children write into them.
void CreateOutputFolders(const std::vector<BatchTable>& tables) {
    // Errors are ignored here.
    for (const BatchTable& table : tables) {
        std::error_code error;
        fs::create_directories(fs::path(table.Target).parent_path(), error);
    }
}

// A database clash names the table. A file clash names the output that both tables would write.
TableOutcome SameTargetOutcome(const BatchTable& table, bool database) {
    TableOutcome outcome;
    if (database) {
        outcome.Error =
            ErrorText("ESQLiteError",
                      "table \"" + table.TableName + "\" already comes from " + table.SameTargetAs);
        return outcome;
    }
    outcome.Error =
        ErrorText("EFCreateError", FormatMessage(msg::CannotCreateFile, table.Target) +
                                       ", the output of " + table.SameTargetAs + " too");
    return outcome;
}

} // namespace

void ConvertEach(const ConvertSettings& settings, const std::vector<BatchTable>& tables,
                 unsigned jobs, const OutcomeHandler& done) {
    // A jobs value of 0 means one job per online processor.
    WorkerPool(settings, tables, jobs > 0 ? jobs : ProcessorCount()).Run(done);
}

int RunBatch(const ConvertSettings& settings, const std::vector<std::string>& sources,
             const std::string& targetFolder) {
    // With /SQLITE the target is one database that gains a table per source,
    // with its manifest beside it; a database has one writer at a time.
    const bool database = settings.Form == OutputForm::Sqlite;
    // For file forms the target folder is created. For a database only the folder holding it is
    // created, unless it has none.
    const std::vector<BatchTable> all = PlanBatch(sources, targetFolder, settings.Form);
    const fs::path folderOfTarget = fs::path(targetFolder).parent_path();
    if (!database) {
        CreateFolder(targetFolder);
    } else if (!folderOfTarget.empty()) {
        CreateFolder(folderOfTarget.string());
    }
    // For a database every Target is the database path, so this creates that same folder again.
    CreateOutputFolders(all);
    std::vector<TableOutcome> outcomes(all.size());
    // Tables whose output another one writes are not converted at all.
    std::vector<BatchTable> converted;
    // positions[k] is the index in all of converted[k], so outcomes can be stored in plan order.
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i].SameTargetAs.empty()) {
            outcomes[i] = SameTargetOutcome(all[i], database);
            continue;
        }
        converted.push_back(all[i]);
        positions.push_back(i);
    }
    Tally tally;
    std::optional<ProgressMeter> progress;
    if (ProgressMeter::Wanted()) progress.emplace(STDERR_FILENO);
    // Duplicate tables are reported and counted before any conversion starts.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i].SameTargetAs.empty()) {
            ReportOutcome(all[i], outcomes[i]);
            Count(tally, outcomes[i]);
        }
    }
    // A database gets one child at a time, whatever Jobs says.
    const unsigned jobs = database ? 1 : settings.Jobs;
    ConvertEach(settings, converted, jobs, [&](std::size_t i, TableOutcome outcome) {
        ReportOutcome(converted[i], outcome);
        Count(tally, outcome);
        outcomes[positions[i]] = std::move(outcome);
        if (progress) progress->ShowText(ProgressText(tally, all.size()), Now());
    });
    // The meter is ended before the manifest and the summary are written.
    progress.reset();
    // For a database the manifest sits beside it, as "<database>.<ManifestName>"; otherwise it
    // goes inside the target folder.
    const std::string manifest = database ? targetFolder + "." + std::string(ManifestName)
                                          : (fs::path(targetFolder) / ManifestName).string();
    WriteManifest(manifest, all, outcomes);
    Inform(SummaryText(tally, manifest));
    // The exit status is 1 only when some table has the status Failed; skipped tables do not
    // change it.
    return tally.Failed > 0 ? 1 : 0;
}

} // namespace ostrane
