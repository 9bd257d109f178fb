/*
 * Writes one-line messages to standard error with a fixed prefix. A progress line that stays on
 * screen can register an eraser, and every message calls it first so the message starts on a line
 * of its own. One eraser is shared by the whole program and is replaced on each registration.
 */
#include "converter/Warnings.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace ostrane {
namespace {

// A function-local static, so the shared eraser exists on first use in any order of start-up, and
// is empty until one is set.
std::function<void()>& TransientLineEraser() {
    static std::function<void()> erase;
    return erase;
}

} // namespace

void SetTransientLineEraser(std::function<void()> erase) {
    TransientLineEraser() = std::move(erase);
}

namespace {

void WriteLine(std::string_view prefix, std::string_view text) {
    // An empty std::function tests false, so nothing is erased while no transient line is
    // registered.
    if (const auto& erase = TransientLineEraser()) erase();
    std::string line(prefix);
    line.append(text).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

void Warn(std::string_view text) {
    WriteLine(WarningPrefix, text);
}

void Inform(std::string_view text) {
    WriteLine(InformPrefix, text);
}

} // namespace ostrane
