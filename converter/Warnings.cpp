#include "converter/Warnings.h"

#include <cstdio>
#include <string>

namespace ostrane {
namespace {

std::function<void()>& TransientLineEraser() {
    static std::function<void()> erase;
    return erase;
}

} // namespace

void SetTransientLineEraser(std::function<void()> erase) {
    TransientLineEraser() = std::move(erase);
}

void Warn(std::string_view text) {
    if (const auto& erase = TransientLineEraser()) erase();
    std::string line(WarningPrefix);
    line.append(text).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace ostrane
