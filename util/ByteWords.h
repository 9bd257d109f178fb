// Tests of eight bytes at once: a text read as 64-bit words tells whether
// any of its bytes is one of a few without a branch per byte, as the record
// loop's scans of texts for bytes to escape need.
#pragma once

#include <cstdint>

namespace ostrane {

inline constexpr std::uint64_t kByteOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kByteHighs = 0x8080808080808080ull;

// Marks of bytes of a word: the high bit of a byte of the mark is set
// where the test holds, and at least one high bit is set if and only if it
// holds for any byte (a mark may also set bytes above the first that holds,
// so only whether its high bits are zero says anything).  Only the high bits
// mean something: marks or-ed together, and with the word itself to test
// for non-ASCII, are masked with kByteHighs once.

// Bytes below `bound` (at most 0x80): subtracting the bound from each byte
// borrows into the high bit of the first that is below it; a byte from
// 0x80 up is masked out by its own high bit.
constexpr std::uint64_t BytesBelow(std::uint64_t word, unsigned char bound) {
    return (word - bound * kByteOnes) & ~word;
}

// Bytes equal to `byte`: the word's difference from it repeated has a zero
// byte there.
constexpr std::uint64_t BytesEqual(std::uint64_t word, unsigned char byte) {
    return BytesBelow(word ^ (byte * kByteOnes), 1);
}

// The zero bytes of a word, exactly: the high bit of each and of no other
// byte (no sum carries from one byte into the next), so that a caller may
// shift some of the eight away and test the rest.
constexpr std::uint64_t ZeroBytesExactly(std::uint64_t word) {
    constexpr std::uint64_t kLows = ~kByteHighs;
    return ~(((word & kLows) + kLows) | word | kLows);
}

} // namespace ostrane
