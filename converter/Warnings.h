// Warnings: one line each on standard error, "ostrane: warning: " first.
// They tell what the output alone would hide and never change the target,
// standard output or the exit status.
#pragma once

#include <functional>
#include <string_view>

namespace ostrane {

inline constexpr std::string_view WarningPrefix = "ostrane: warning: ";
inline constexpr std::string_view InformPrefix = "ostrane: ";

// Writes WarningPrefix, text and a line end to standard error in one write.
void Warn(std::string_view text);

// A line of a run's report on standard error: "ostrane: ", text, line end.
void Inform(std::string_view text);

// A line that standard error shows until it is redrawn (the progress meter)
// registers how to erase it, so that a warning given meanwhile starts a line
// of its own; an empty function when there is none.
void SetTransientLineEraser(std::function<void()> erase);

} // namespace ostrane
