// --info: what a table holds, without converting it: its kind, counts,
// lengths, code page and how it was chosen, memo file, database container,
// one line per field, and the warnings a conversion would give.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrane {

inline constexpr std::string_view InfoJsonSwitch = "--json";

// The arguments after --info: tables and folders (every table below them),
// "--json" for one JSON object per table instead of text, and the switches
// of a run that change what is read (/CODEPAGE=).  Writes to standard
// output; returns the exit status: 1 when a table could not be read.
int ShowInfo(const std::vector<std::string>& arguments);

} // namespace ostrane
