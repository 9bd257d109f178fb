// A target is never a file the run reads, nor a file that holds a table's
// data: writing it would destroy what the user came to rescue.
#pragma once

#include <string>

namespace ostrane {

class FileStream;

// Throws EFCreateError "Cannot create file <target>" before anything is
// written when the target is the source table, a file read beside it (memo
// file, .cpg) under any spelling or link, a new name that would become one
// of them, or an existing dBase table, memo, container or index file (by
// its extension in any letter case, or by a first block that reads as a
// table header).  Targets written as streams are not files and pass.
void EnsureTargetIsSafe(const FileStream& source, const std::string& sourceName,
                        const std::string& targetName);

} // namespace ostrane
