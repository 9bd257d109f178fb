// Tables converted each in a process of its own, several at once: a crash
// or abort on one damaged table takes no other with it, and what is global
// to a process (locale, signal clean-up, warnings on standard error) stays
// one table's.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "converter/BatchPlan.h"
#include "converter/ConvertSettings.h"
#include "converter/Manifest.h"

namespace ostrane {

// Converts each table (its Source into its Target, as its own run with the
// settings would) in a child process, at most `jobs` at once (0: one per
// processor), the largest first, and calls done(index, outcome) in the
// order the children end.  A table's failure, even a crash, is its outcome;
// its warnings are in it, not on standard error.
using OutcomeHandler = std::function<void(std::size_t table, TableOutcome outcome)>;
void ConvertEach(const ConvertSettings& settings, const std::vector<BatchTable>& tables,
                 unsigned jobs, const OutcomeHandler& done);

} // namespace ostrane
