/*
 * Builds one JSON object as text in text_, which starts as "{". Each setter writes its key through
 * AppendKey, then its value, and returns the object so that calls can be chained. Close returns a
 * copy with the closing brace and leaves the builder as it was. JsonArray joins texts that are
 * JSON already.
 */
#include "converter/JsonObject.h"

#include <cmath>
#include <cstdlib>

#include "output/JsonLine.h"

namespace ostrane {

void JsonObject::AppendKey(std::string_view key) {
    // text_ is just "{" until the first member, so a longer text means a member comes before this
    // one and needs a comma.
    if (text_.size() > 1) text_ += ',';
    AppendJsonString(text_, key);
    text_ += ':';
}

JsonObject& JsonObject::Text(std::string_view key, std::string_view value) {
    AppendKey(key);
    AppendJsonString(text_, value);
    return *this;
}

JsonObject& JsonObject::TextOrNull(std::string_view key, std::string_view value) {
    return value.empty() ? Null(key) : Text(key, value);
}

JsonObject& JsonObject::Number(std::string_view key, std::int64_t value) {
    AppendKey(key);
    text_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Decimal(std::string_view key, double value) {
    AppendKey(key);
    // Digits of its own, since printf's point is the locale's.
    const std::int64_t thousandths = std::isfinite(value) ? std::llround(value * 1000) : 0;
    const std::int64_t whole = thousandths / 1000, part = std::abs(thousandths % 1000);
    // Integer division drops the sign of small negatives: -0.5 gives whole 0 and part 500, so the
    // minus is added here to give "-0.500".
    if (thousandths < 0 && whole == 0) text_ += '-';
    text_ += std::to_string(whole);
    text_ += '.';
    const std::string digits = std::to_string(part);
    // Pads the part to three digits: 7 becomes "007".
    text_.append(3 - digits.size(), '0').append(digits);
    return *this;
}

JsonObject& JsonObject::Boolean(std::string_view key, bool value) {
    AppendKey(key);
    text_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::Null(std::string_view key) {
    AppendKey(key);
    text_ += "null";
    return *this;
}

JsonObject& JsonObject::Texts(std::string_view key, const std::vector<std::string>& values) {
    AppendKey(key);
    text_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text_ += ',';
        AppendJsonString(text_, values[i]);
    }
    text_ += ']';
    return *this;
}

JsonObject& JsonObject::Json(std::string_view key, std::string_view json) {
    AppendKey(key);
    text_ += json;
    return *this;
}

std::string JsonObject::Close() const {
    return text_ + "}";
}

// Items are inserted as they are, without escaping; an empty list gives "[]".
std::string JsonArray(const std::vector<std::string>& jsonItems) {
    std::string text = "[";
    for (std::size_t i = 0; i < jsonItems.size(); ++i) {
        if (i > 0) text += ',';
        text += jsonItems[i];
    }
    return text + "]";
}

} // namespace ostrane
