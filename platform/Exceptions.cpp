/*
 * Builds the texts errors carry: a file with the system's reason, a message with one text put in,
 * and the refusal of an over-long built text.
 */
#include "platform/Exceptions.h"

#include <cstring>

namespace ostrane {

std::string FileReason(std::string_view file, int errorNumber) {
    std::string reason(file);
    reason.append(": ").append(std::strerror(errorNumber));
    return reason;
}

std::string FormatMessage(std::string_view pattern, std::string_view argument) {
    std::string result;
    result.reserve(pattern.size() + argument.size());
    // Only the first "%s" or "%d" is replaced; anything after it, even another placeholder, is
    // copied as is. A pattern without one comes back unchanged and drops the argument.
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() &&
            (pattern[i + 1] == 's' || pattern[i + 1] == 'd')) {
            result.append(argument);
            result.append(pattern.substr(i + 2));
            return result;
        }
        result.push_back(pattern[i]);
    }
    return result;
}

void RequireBuiltTextLength(std::size_t length) {
    // A length of exactly MaxBuiltTextLength still passes.
    if (length > MaxBuiltTextLength) throw EOutOfMemory(std::string(msg::OutOfMemory));
}

} // namespace ostrane
