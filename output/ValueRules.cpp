/*
 * Chooses how each field's values are written beyond their plain text and then writes them that
 * way. RuleForField works out a field's rule once, from its type letter, its length and the output
 * settings; the TypeRules table maps type letters to rules, and any other letter gets plain text.
 * AppendRuledText then writes each value by that rule, and IsBinaryValue decides which texts go
 * out as base64. ApplyRuleToText handles fields already written straight from their bytes, turning
 * a logical's digit into a word afterwards.
 */
#include "output/ValueRules.h"

#include <cmath>

#include "output/OutputSettings.h"
#include "output/TypedValue.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/Value.h"
#include "util/Base64.h"
#include "util/QzIUtils.h"

namespace ostrane {
namespace {

struct TypeRule {
    std::string_view Types;
    ValueRule Rule;
};

// The rules by type letter (C and V under /TRIM, the rest for other tools);
// other types are plain text.
constexpr TypeRule TypeRules[] = {
    {"CV", ValueRule::TrimmedText},
    {"BGPQW", ValueRule::BinaryMemo},
    {"M", ValueRule::MemoText},
};

// Only Double and Single payloads can be non-finite; every other kind counts as finite.
bool IsNotFinite(const Value& value) {
    switch (value.Kind()) {
    case ValueKind::Double: return !std::isfinite(value.DoublePayload());
    case ValueKind::Single: return !std::isfinite(value.SinglePayload());
    default: return false;
    }
}

} // namespace

ValueRule RuleForField(char fieldType, std::uint16_t length, const OutputSettings& settings) {
    // A time of day with no date: its midnight is no date-time 0, which
    // would print as the date 1899-12-30.
    constexpr std::uint16_t TimeOfDayLength = 6;
    // This test comes before the CSV branch, so a 'T' field of length 6 stays TimeOfDay even in
    // CSV.
    if (fieldType == 'T' && length == TimeOfDayLength) return ValueRule::TimeOfDay;
    if (settings.Form == OutputForm::Csv) {
        if (fieldType == 'T' || fieldType == '@') return ValueRule::FullDateTime;
        if (fieldType == 'L') return ValueRule::LogicalWord;
    }
    const bool forOtherTools = IsForOtherTools(settings);
    for (const TypeRule& entry : TypeRules) {
        if (entry.Types.find(fieldType) == std::string_view::npos) continue;
        // Trimming depends on TrimTexts alone, not on the target tool; for example, 'C' without
        // /TRIM gives Text.
        if (entry.Rule == ValueRule::TrimmedText)
            return settings.TrimTexts ? ValueRule::TrimmedText : ValueRule::Text;
        // The binary and memo rules apply only for other tools; for example, 'M' gives Text
        // otherwise.
        return forOtherTools ? entry.Rule : ValueRule::Text;
    }
    return ValueRule::Text;
}

bool IsBinaryValue(ValueRule rule, const Value& value) {
    if (value.Kind() != ValueKind::ByteText) return false;
    if (rule == ValueRule::BinaryMemo) return true;
    return rule == ValueRule::MemoText && value.TextPayload().find('\0') != std::string::npos;
}

void AppendRuledText(std::string& out, ValueRule rule, const Value& value, bool forOtherTools) {
    if (rule == ValueRule::TrimmedText && value.Kind() == ValueKind::ByteText) {
        out += WithoutTrailingBlanks(value.TextPayload());
    } else if (IsBinaryValue(rule, value)) {
        AppendBase64(out, value.TextPayload());
    } else if (rule == ValueRule::FullDateTime && value.IsDateTime()) {
        DateParts parts;
        // When decoding fails, nothing is appended and the field stays empty.
        if (DecodeDateTimeToSeconds(value.DoublePayload(), parts))
            AppendIsoDateTime(out, parts, ' ');
    } else if (rule == ValueRule::LogicalWord && value.IsBoolean()) {
        out += value.BooleanPayload() ? "true" : "false";
    } else if (rule == ValueRule::TimeOfDay && value.IsDateTime()) {
        const FormatSettings& settings = CurrentFormatSettings();
        AppendFormattedDateTime(out, settings.LongTimeFormat, value.DoublePayload(), settings);
    } else if (!(forOtherTools && IsNotFinite(value))) {
        value.AppendLineText(out);
    }
}

void ApplyRuleToText(std::string& out, std::size_t start, ValueRule rule) {
    // Only the first written byte is checked: "1" gives true and any other byte gives false. An
    // empty field is left as it is.
    if (rule == ValueRule::LogicalWord && out.size() > start) {
        const bool truth = out[start] == '1';
        out.resize(start);
        out += truth ? "true" : "false";
    }
}

} // namespace ostrane
