// The settings of one conversion, read from the command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/OutputSettings.h"
#include "platform/TargetFile.h"

namespace ostrane {

// The target name that stands for standard output.
inline constexpr std::string_view StandardOutputName = StandardOutputPath;

struct ConvertSettings : OutputSettings {
    std::string SourceName;
    std::string TargetName;
    std::string FilterText;
    // The code page of the table's texts; 0: as the table says (a .cpg file
    // beside it, else its language driver).
    std::uint16_t CodePage = 0;
    // /CODEPAGE=NONE: texts as stored, whatever the table says, and no
    // code page detected.
    bool TextsAsStored = false;
    // The name of the table in a database target; empty: the source's file
    // name without extension.
    std::string TableName;
    // Tables converted at once by a run of many tables; 0: one per processor.
    std::uint32_t Jobs = 0;
};

// Reads every argument (1..n, the file names included) as a possible switch.
// arguments[0] is argument 1.  Throws EConvertError for a bad escape.
ConvertSettings ReadSettings(const std::vector<std::string>& arguments);

// True when the lines go to standard output instead of a file; then every
// message goes to standard error, so that standard output holds data only.
bool WritesToStandardOutput(const ConvertSettings& settings);

// The arguments that name files, in order: those that match no switch and
// do not look like one (a "/" without a further "/", or "-" and more, that
// names no existing file).  Two of them make a run: the source and target.
std::vector<std::string> FileArguments(const std::vector<std::string>& arguments);

// The arguments after the file names (two: source and target, or as many
// as fileArguments) that match no switch, in order: they change nothing,
// which the user is told.
std::vector<std::string> UnknownSwitches(const std::vector<std::string>& arguments,
                                         std::size_t fileArguments = 2);

// The texts of the switches as matched (upper case, "=" ending a switch
// that takes a value), in the order they are tried.
std::vector<std::string_view> SwitchTexts();

} // namespace ostrane
