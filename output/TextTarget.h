// A text output's file: lines, each followed by the record separator, into
// a target that replaces the previous file only when the output is done.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/TargetFile.h"

namespace ostrane {

class TextTarget {
public:
    TextTarget(const std::string& targetName, std::string separator);

    // Writes line and the separator, inline while they fit in the stream's
    // buffer (once per record).
    void WriteLine(std::string_view line) { target_.Stream().WriteBoth(line, separator_); }
    // Writes text as it is.
    void Write(std::string_view text);
    // Where the next byte goes, counted from the start of the output.
    std::int64_t Position() { return target_.Stream().Position(); }
    // Writes text over the bytes from position on, a file's (not a
    // stream's) and then goes on at the end of what it wrote.
    void Overwrite(std::int64_t position, std::string_view text);
    // A full disk must fail the run, not the silent flush of a destructor.
    void Commit() { target_.Commit(); }
    TargetFile& File() { return target_; }

private:
    TargetFile target_;
    std::string separator_;
};

} // namespace ostrane
