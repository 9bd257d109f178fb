// How a field's value becomes output beyond its plain text: character values
// trimmed (/TRIM), and for other tools (/CSV, /JSON) binary values as base64
// and numbers that are no numbers left out.  The rule of each field is worked
// out once from its type; the record loop only follows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrane {

class Value;
struct OutputSettings;

enum class ValueRule : std::uint8_t {
    Text,         // the value's text as it is
    TrimmedText,  // C and V under /TRIM: trailing blanks dropped
    BinaryMemo,   // B (unless a Visual FoxPro double), G, P, Q, W for other tools
    MemoText,     // M for other tools: binary when it holds a NUL byte
    TimeOfDay,    // T of length 6 (HHMMSS): the time alone, midnight included
    FullDateTime, // T and @ in CSV: always date and time, so a column has one form
    LogicalWord,  // L in CSV: true and false, which typed readers take as such
};

ValueRule RuleForField(char fieldType, std::uint16_t length, const OutputSettings& settings);

// True when the value is bytes to be written as base64: a text of a binary
// memo field (a Visual FoxPro double in a B field is a number), or an M
// memo text holding a NUL byte (a picture kept in a memo field).
bool IsBinaryValue(ValueRule rule, const Value& value);

// Appends the value's text by its rule: Booleans as "1" and "0" (or true
// and false), date-times as yyyy-mm-dd hh:nn:ss where the rule says, texts
// trimmed or as base64 where the rule says, a time of day in the long time
// format.  forOtherTools: NaN and the
// infinities give nothing (CSV readers know no NAN).
void AppendRuledText(std::string& out, ValueRule rule, const Value& value, bool forOtherTools);

// Gives the plain text of a field written from its bytes at the end of out,
// from `start` on, what AppendRuledText writes for its value: a logical's 1
// or 0 as a word.  The bytes give only character, number, date and logical
// texts, whose other rules change nothing; a trimmed text comes trimmed from
// the reader (RecordFields::AppendTrimmedTextFromBytes) or the sink's scan.
void ApplyRuleToText(std::string& out, std::size_t start, ValueRule rule);

} // namespace ostrane
