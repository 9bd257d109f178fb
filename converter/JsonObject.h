// One JSON object built key by key, for the reports of runs over many
// tables (the manifest, --info --json); texts escaped as in JSON Lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane {

class JsonObject {
public:
    JsonObject& Text(std::string_view key, std::string_view value);
    // The text, or null when it is empty.
    JsonObject& TextOrNull(std::string_view key, std::string_view value);
    JsonObject& Number(std::string_view key, std::int64_t value);
    // Seconds and the like: three decimals.
    JsonObject& Decimal(std::string_view key, double value);
    JsonObject& Boolean(std::string_view key, bool value);
    JsonObject& Null(std::string_view key);
    JsonObject& Texts(std::string_view key, const std::vector<std::string>& values);
    // A value that is JSON already (an object, an array of objects).
    JsonObject& Json(std::string_view key, std::string_view json);
    // The object, closed.
    std::string Close() const;

private:
    void AppendKey(std::string_view key);

    std::string text_ = "{";
};

// "[" the items joined by "," "]".
std::string JsonArray(const std::vector<std::string>& jsonItems);

} // namespace ostrane
