#include "converter/BatchRun.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "converter/BatchPlan.h"
#include "converter/Manifest.h"
#include "converter/Progress.h"
#include "converter/TableProcesses.h"
#include "converter/Warnings.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/TargetFile.h"

namespace ostrane {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The report

struct Tally {
    std::size_t Converted = 0, Failed = 0, Skipped = 0;
    std::int64_t Records = 0;
    std::size_t Done() const { return Converted + Failed + Skipped; }
};

void ReportOutcome(const BatchTable& table, const TableOutcome& outcome) {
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
    tally.Records += outcome.Counts.Written;
}

std::string ProgressText(const Tally& tally, std::size_t tables) {
    return std::to_string(tally.Done()) + " of " + std::to_string(tables) + " tables, " +
           std::to_string(tally.Records) + " records";
}

std::string SummaryText(const Tally& tally, const std::string& manifest) {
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
    if (error || !fs::is_directory(folder)) {
        EFCreateError failure(FormatMessage(msg::CannotCreateFile, folder));
        failure.SetSystemReason(FileReason(folder, error ? error.value() : ENOTDIR));
        throw failure;
    }
}

std::string FolderOf(const std::string& file) {
    const fs::path folder = fs::path(file).parent_path();
    return folder.empty() ? "." : folder.string();
}

// The folders of the outputs, made before the children write into them.
void CreateOutputFolders(const std::vector<BatchTable>& tables) {
    for (const BatchTable& table : tables) {
        std::error_code error;
        fs::create_directories(fs::path(table.Target).parent_path(), error);
    }
}

TableOutcome SameTargetOutcome(const BatchTable& table) {
    TableOutcome outcome;
    outcome.Error =
        ErrorText("EFCreateError", FormatMessage(msg::CannotCreateFile, table.Target) +
                                       ", the output of " + table.SameTargetAs + " too");
    return outcome;
}

// The outcomes in the plan's order, told as the tables end: warnings,
// failures and skips on standard error, the progress line, and at the end
// the manifest and the summary.
class BatchReport {
public:
    explicit BatchReport(std::size_t tables) : outcomes_(tables) {
        if (ProgressMeter::Wanted()) progress_.emplace(STDERR_FILENO);
    }

    void Add(const BatchTable& table, std::size_t position, TableOutcome outcome) {
        ReportOutcome(table, outcome);
        Count(tally_, outcome);
        outcomes_[position] = std::move(outcome);
        if (progress_)
            progress_->ShowText(ProgressText(tally_, outcomes_.size()),
                                ProgressMeter::NowSeconds());
    }

    // The exit status: 1 when a table failed.
    int Finish(const std::vector<BatchTable>& tables, const std::string& manifest) {
        progress_.reset();
        WriteManifest(manifest, tables, outcomes_);
        Inform(SummaryText(tally_, manifest));
        return tally_.Failed > 0 ? 1 : 0;
    }

private:
    std::vector<TableOutcome> outcomes_;
    Tally tally_;
    std::optional<ProgressMeter> progress_;
};

} // namespace

int RunBatch(const ConvertSettings& settings, const std::vector<std::string>& sources,
             const std::string& targetFolder) {
    const std::vector<BatchTable> all = PlanBatch(sources, targetFolder, settings.Form);
    const bool oneDatabase = TargetOfForm(settings.Form).OneDatabase;
    // A database target lies in a folder, which holds the manifest too.
    const std::string folder = oneDatabase ? FolderOf(targetFolder) : targetFolder;
    CreateFolder(folder);
    CreateOutputFolders(all);
    BatchReport report(all.size());
    // Tables whose output another one writes are not converted at all.
    std::vector<BatchTable> converted;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i].SameTargetAs.empty()) {
            report.Add(all[i], i, SameTargetOutcome(all[i]));
            continue;
        }
        converted.push_back(all[i]);
        positions.push_back(i);
    }
    // A database has one writer at a time.
    const unsigned jobs = oneDatabase ? 1 : settings.Jobs;
    ConvertEach(settings, converted, jobs, [&](std::size_t i, TableOutcome outcome) {
        report.Add(converted[i], positions[i], std::move(outcome));
    });
    return report.Finish(all, (fs::path(folder) / ManifestName).string());
}

} // namespace ostrane
