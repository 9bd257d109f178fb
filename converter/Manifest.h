// What became of each table of a run of many tables, one JSON line per
// table in the manifest beside the outputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "converter/BatchPlan.h"
#include "converter/Driver.h"
#include "dbase/QzDBF.h"

namespace ostrane {

inline constexpr std::string_view ManifestName = "manifest.jsonl";

enum class TableStatus : std::uint8_t { Converted, Failed, Skipped };

struct TableOutcome {
    TableStatus Status = TableStatus::Failed;
    TableCounts Counts;
    TextCodePage CodePage;
    std::vector<std::string> Warnings; // without the warning prefix
    std::string Error;                 // why it failed or was skipped
    double Seconds = 0;
};

// {"source":...,"target":...,"status":"converted","records_in_header":n,
// "present":n,"deleted":n,"written":n,"code_page":"windows-1252",
// "code_page_from":"language driver","warnings":[...],"error":null,
// "seconds":0.012}; the source as read, the target below the manifest's
// folder, null when nothing was written.
std::string ManifestLine(const BatchTable& table, const TableOutcome& outcome);

} // namespace ostrane
