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

double Now() {
    return ProgressMeter::NowSeconds();
}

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

// The folders of the outputs, made before the children write into them.
void CreateOutputFolders(const std::vector<BatchTable>& tables) {
    for (const BatchTable& table : tables) {
        std::error_code error;
        fs::create_directories(fs::path(table.Target).parent_path(), error);
    }
}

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

int RunBatch(const ConvertSettings& settings, const std::vector<std::string>& sources,
             const std::string& targetFolder) {
    // With /SQLITE the target is one database that gains a table per source,
    // with its manifest beside it; a database has one writer at a time.
    const bool database = settings.Form == OutputForm::Sqlite;
    const std::vector<BatchTable> all = PlanBatch(sources, targetFolder, settings.Form);
    const fs::path folderOfTarget = fs::path(targetFolder).parent_path();
    if (!database) {
        CreateFolder(targetFolder);
    } else if (!folderOfTarget.empty()) {
        CreateFolder(folderOfTarget.string());
    }
    CreateOutputFolders(all);
    std::vector<TableOutcome> outcomes(all.size());
    // Tables whose output another one writes are not converted at all.
    std::vector<BatchTable> converted;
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
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i].SameTargetAs.empty()) {
            ReportOutcome(all[i], outcomes[i]);
            Count(tally, outcomes[i]);
        }
    }
    const unsigned jobs = database ? 1 : settings.Jobs;
    ConvertEach(settings, converted, jobs, [&](std::size_t i, TableOutcome outcome) {
        ReportOutcome(converted[i], outcome);
        Count(tally, outcome);
        outcomes[positions[i]] = std::move(outcome);
        if (progress) progress->ShowText(ProgressText(tally, all.size()), Now());
    });
    progress.reset();
    const std::string manifest = database ? targetFolder + "." + std::string(ManifestName)
                                          : (fs::path(targetFolder) / ManifestName).string();
    WriteManifest(manifest, all, outcomes);
    Inform(SummaryText(tally, manifest));
    return tally.Failed > 0 ? 1 : 0;
}

} // namespace ostrane
