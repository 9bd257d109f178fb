// A run of many tables: every table of the sources converted as its own run
// would convert it, several at once, each in a process of its own, and a
// manifest that says what became of each.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "converter/BatchPlan.h"
#include "converter/ConvertSettings.h"
#include "converter/Manifest.h"

namespace ostrane {

// Converts the tables of the sources into targetFolder (created when
// missing) with the settings of a single run, settings.Jobs tables at once
// (0: one per processor).  Reports each failure, skip and warning on
// standard error as it comes, a summary line at the end, and writes the
// manifest.  Returns the exit status: 1 when a table failed, else 0.
// Converts each table (its Source into its Target) in a child process of
// its own, at most `jobs` at once, and calls done(index, outcome) in the
// order the children end.  A table's failure, even a crash, is its outcome.
using OutcomeHandler = std::function<void(std::size_t table, TableOutcome outcome)>;
void ConvertEach(const ConvertSettings& settings, const std::vector<BatchTable>& tables,
                 unsigned jobs, const OutcomeHandler& done);

int RunBatch(const ConvertSettings& settings, const std::vector<std::string>& sources,
             const std::string& targetFolder);

} // namespace ostrane
