// Small text helpers shared by the reader and the expression engine.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/AsciiCase.h" // the case helpers its callers use

namespace ostrane {

// Code page 437 to the ANSI set: the bytes up to the first NUL converted (a
// byte may become several in a multi-byte ANSI set such as UTF-8), the bytes
// from the first NUL on appended unchanged, so AB\0\0 keeps its four bytes.
// An empty text gives an empty text.
std::string OemToAnsi(std::string_view text);

// The text without its trailing blanks (0x20).  Padding is tested eight
// bytes at a time from the end: the first byte that is no blank is the
// highest one set in the word's difference from blanks.
inline std::string_view WithoutTrailingBlanks(std::string_view text) {
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
    std::size_t n = text.size();
    for (; n >= 8; n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + n - 8, sizeof word);
        if (const std::uint64_t diff = word ^ kBlanks; diff != 0)
            return text.substr(0, n - std::size_t(std::countl_zero(diff) / 8));
    }
    while (n > 0 && text[n - 1] == ' ') --n;
    return text.substr(0, n);
}

// True when every byte is a blank (0x20) or NUL; an empty text is blank.
// Inline: the record loop asks it of nearly every field.
inline bool IsBlank(std::string_view text) {
    // Blanks and NULs are the only bytes without a bit outside 0x20, which
    // lets whole words of padding be tested at once.
    constexpr std::uint64_t kOtherBits = ~0x2020202020202020ull;
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if ((word & kOtherBits) != 0) return false;
    }
    for (; n > 0; ++p, --n) {
        if (*p != ' ' && *p != '\0') return false;
    }
    return true;
}

// n copies of c; empty when n <= 0.
std::string RepeatChar(char c, int n);
// The first n characters of s (empty when n <= 0), padded to n with c on the
// left (PadLeft) or on the right (PadRight).
std::string PadLeft(std::string_view s, int n, char c);
std::string PadRight(std::string_view s, int n, char c);

} // namespace ostrane
