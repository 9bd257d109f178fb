// Scanning helpers shared by the readers of number texts: numeric fields
// are mostly blank padding and digits, so both are taken in few steps.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace ostrane::scan {

// The blanks at the front of [p, end), whole words first.  The first byte is
// the word's lowest.
inline const char* SkipBlanks(const char* p, const char* end) {
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const std::uint64_t diff = word ^ kBlanks;
        if (diff != 0) return p + std::countr_zero(diff) / 8;
        p += 8;
    }
    while (p < end && *p == ' ') ++p;
    return p;
}

// Bits set in the bytes of a word that are no ASCII digit ('0' to '9' are
// 0x30 to 0x39: high half 3 both before and after adding 6).  A carry out of
// a byte that is no digit can only spoil the bytes above the first one:
// zero when all eight are digits, and the lowest byte set is the first that
// is none.
constexpr std::uint64_t NonDigitBytes(std::uint64_t word) {
    constexpr std::uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0ull;
    constexpr std::uint64_t kZeros = 0x3030303030303030ull;
    constexpr std::uint64_t kSixes = 0x0606060606060606ull;
    return ((word & kHighHalves) ^ kZeros) | (((word + kSixes) & kHighHalves) ^ kZeros);
}

// The ASCII digits at the front of [p, end), whole words first.
inline const char* SkipDigits(const char* p, const char* end) {
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (const std::uint64_t others = NonDigitBytes(word); others != 0)
            return p + std::countr_zero(others) / 8;
        p += 8;
    }
    while (p < end && static_cast<unsigned char>(*p) - unsigned('0') <= 9) ++p;
    return p;
}

// Digits from p on, gathered into m (wrapping when there are too many);
// returns the end of the run.
inline const char* GatherDigits(const char* p, const char* end, std::uint64_t& m) {
    for (; p < end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - unsigned('0');
        if (digit > 9) break;
        m = m * 10 + digit;
    }
    return p;
}

} // namespace ostrane::scan
