/*
 * Writes a text output through its target file's stream; Overwrite rewrites earlier bytes, which
 * only a file target allows.
 */
#include "output/TextTarget.h"

#include <cstdio>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/Messages.h"

namespace ostrane {

TextTarget::TextTarget(const std::string& targetName, std::string separator)
    : target_(targetName), separator_(std::move(separator)) {}

void TextTarget::Write(std::string_view text) {
    target_.Stream().Write(text.data(), text.size());
}

void TextTarget::Overwrite(std::int64_t position, std::string_view text) {
    FileStream& stream = target_.Stream();
    // A stream target, or a seek that lands elsewhere, raises the write error before any byte goes
    // out.
    if (target_.IsStream() || stream.Seek(position, SEEK_SET) != position)
        throw EWriteError(std::string(msg::StreamWriteError));
    stream.Write(text.data(), text.size());
}

} // namespace ostrane
