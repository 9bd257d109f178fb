// Text readers and tests of the expression engine.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"

namespace ostrane {

// Reads a date, a time or both from text by a positional format
// (D M Y H N S Z); 0 when nothing was recognised.
double DateTimeFromString(std::string_view text, std::string_view format, char dateSep,
                          char timeSep);
int CurrentYearForWindow();            // the year the two-digit window uses (replaceable in tests)
void SetCurrentYearForTests(int year); // 0 restores the local clock

bool IsFloatText(std::string_view text);
bool IsNumericText(std::string_view text);
bool IsAlphaText(std::string_view text);
bool IsDateTimeText(std::string_view text);
std::string StripNumberFormatting(std::string_view text);
// Finds a pattern in texts in time linear in their lengths, whatever the
// bytes: a short pattern through the library's search (at most its length
// of work per byte), a longer one, and every search that ignores letter case
// (the ANSI set's upper case, as UPPER-free comparisons of the filter use),
// by its borders (Knuth-Morris-Pratt), so that no text makes it quadratic.
class TextSearch {
public:
    TextSearch(std::string_view pattern, bool ignoreCase);
    // The first position at or after from where the pattern starts; npos
    // when it does not occur there (and for an empty pattern).
    std::size_t Find(std::string_view text, std::size_t from = 0) const;

private:
    unsigned char Fold(char c) const { return (*fold_)[static_cast<unsigned char>(c)]; }

    std::string_view pattern_;
    const std::array<unsigned char, 256>* fold_ = nullptr; // nullptr: the library's search
    // border_[i]: the length of the longest proper border of pattern[0..i].
    std::vector<std::size_t> border_;
};

std::string ReplaceSubstring(std::string_view s, std::string_view oldPattern,
                             std::string_view newPattern, bool ignoreCase, bool replaceAll);
// Cuts the leading entry up to separator out of source.
std::string NextToken(char separator, std::string& source);

} // namespace ostrane
