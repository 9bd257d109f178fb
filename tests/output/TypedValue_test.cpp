// Values as the typed outputs read them.
#include "output/TypedValue.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

namespace ostrane {
namespace {

double FromChars(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A number read from its digits is the double from_chars reads, to the bit:
// the shapes the reader writes and those it never does, which take
// from_chars itself.
TEST(TypedValue, PlainDecimalValueIsTheNearestDouble) {
    const std::string cases[] = {"0",
                                 "1",
                                 "-1",
                                 "0.5",
                                 "-0.25",
                                 "1520548.87",
                                 "0.1",
                                 "0.001",
                                 "9007199254740993",
                                 "123456789012345",
                                 "0.123456789012345",
                                 "999999999999999",
                                 "-99999999999999.9",
                                 "1E+20",
                                 "2.5E-7",
                                 "1.2.3",
                                 "12a"};
    for (const std::string& text : cases)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(PlainDecimalValue(text)),
                  std::bit_cast<std::uint64_t>(FromChars(text)))
            << text;
    std::mt19937_64 rng(24);
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + int(rng() % 15);
        std::string text = rng() % 2 ? "-" : "";
        for (int d = 0; d < digits; ++d) text += char('0' + rng() % 10);
        const std::size_t point = rng() % (text.size() + 1);
        if (point > (text[0] == '-' ? 1u : 0u) && point < text.size()) text.insert(point, ".");
        ASSERT_EQ(std::bit_cast<std::uint64_t>(PlainDecimalValue(text)),
                  std::bit_cast<std::uint64_t>(FromChars(text)))
            << text;
    }
    // Whole numbers of 16 to 19 digits, beyond the exact doubles.
    for (int i = 0; i < 20000; ++i) {
        std::string text = rng() % 2 ? "-" : "";
        text += char('1' + rng() % 9);
        for (int d = 1 + int(rng() % 4); d < 19; ++d) text += char('0' + rng() % 10);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(PlainDecimalValue(text)),
                  std::bit_cast<std::uint64_t>(FromChars(text)))
            << text;
    }
}

} // namespace
} // namespace ostrane
