// The sample of texts that need a code page, and the detector's answers.
#include <gtest/gtest.h>

#include "dbase/CodePageDetection.h"
#include "platform/CodePage.h"

namespace ostrane {
namespace {

// Only texts that are neither ASCII nor UTF-8 are kept, up to the capacity.
TEST(CodePageSample, KeepsTheTextsThatNeedACodePage) {
    CodePageSample sample(8);
    sample.Add("plain ASCII");
    sample.Add("UTF-8 \xC3\xA9");
    EXPECT_FALSE(sample.NeedsCodePage());
    sample.Add("caf\xE9");
    sample.Add("na\xEFve");
    EXPECT_TRUE(sample.Full());
    sample.Add("\xE9t\xE9");
    ASSERT_EQ(sample.Count(), 2u);
    EXPECT_EQ(sample.Text(0), "caf\xE9");
    EXPECT_EQ(sample.Text(1), "na\xEFve");
}

CodePageSample SampleOf(std::initializer_list<std::string_view> texts) {
    CodePageSample sample;
    for (const std::string_view text : texts) sample.Add(text);
    return sample;
}

// Russian in three code pages; Chinese too short for uchardet alone; and a
// sample no code page reads whole.
TEST(DetectCodePage, NamesACodePageThatDecodesEveryText) {
    const std::string_view verse1251 =
        "\xCC\xEE\xF0\xEE\xE7 \xE8 \xF1\xEE\xEB\xED\xF6\xE5; \xE4\xE5\xED\xFC "
        "\xF7\xF3\xE4\xE5\xF1\xED\xFB\xE9, \xE5\xF9\xB8 \xF2\xFB \xE4\xF0\xE5\xEC\xEB\xE5\xF8"
        "\xFC, \xE4\xF0\xF3\xE3 \xEF\xF0\xE5\xEB\xE5\xF1\xF2\xED\xFB\xE9";
    EXPECT_EQ(DetectCodePage(SampleOf({verse1251})), 1251);
    std::string verse;
    ASSERT_TRUE(CodePageToAnsi(verse1251, 1251, verse));
    EXPECT_EQ(DetectCodePage(SampleOf({verse})), 0); // UTF-8 needs none
    EXPECT_EQ(DetectCodePage(SampleOf({"\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4"})), 936);
    EXPECT_EQ(DetectCodePage(SampleOf({})), 0);
}

} // namespace
} // namespace ostrane
