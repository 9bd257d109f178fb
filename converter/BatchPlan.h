// Which tables a run of many tables converts, and where each output goes.
//
// Sources are tables and folders; a folder stands for every file below it
// whose name ends in ".dbf" in any letter case.  Outputs keep the layout of
// the sources below the deepest folder that holds them all: `ostrane
// archive out/` writes out/sub/t.csv for archive/sub/t.dbf, `ostrane
// 2019 2020 out/` writes out/2019/... and out/2020/..., and `ostrane *.dbf
// out/` writes each output straight into out/.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "converter/ConvertSettings.h"

namespace ostrane {

// Whether the command line's files make a run of many tables: a source is a
// folder, or the target is a folder (one that exists, or a name ending in
// "/"), for several sources as for one table.  For /SQLITE, whose target is
// one database of many tables, several sources make one too.
bool IsBatchRun(const std::vector<std::string>& sources, const std::string& target,
                OutputForm form);

// The extension of the output of a form, dot included (".txt", ".csv", ...).
std::string_view OutputExtension(OutputForm form);

struct BatchTable {
    std::string Source;         // the file read, as the sources name it
    std::string Relative;       // its path below the sources' common folder, "/" between parts
    std::string Target;         // the output written
    std::string TargetRelative; // its path below the target folder, "/" between parts
    // The name of its table in a database target: Relative without the
    // extension, "/" as "_".  For /SQLITE, Target is the database itself.
    std::string TableName;
    // Another table of the run has the same output (t.dbf beside t.DBF);
    // the later one in Relative's order is not converted.
    std::string SameTargetAs;
};

// The tables of the sources with their outputs in targetFolder, in the
// order of their relative paths (byte order).  Files below a folder are
// found recursively, symbolic links to folders not followed, and the target
// folder itself is not searched; every name of a table that is no folder
// is listed (a link to nothing fails as a missing table).  A named source that does not exist is
// listed, so that its failure is reported.
std::vector<BatchTable> PlanBatch(const std::vector<std::string>& sources,
                                  const std::string& targetFolder, OutputForm form);

// The tables of the sources alone (no outputs), in the same order.
std::vector<BatchTable> FindTables(const std::vector<std::string>& sources);

} // namespace ostrane
