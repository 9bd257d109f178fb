// Long field names of a Visual FoxPro table from the database container that
// its backlink names.  Tables in a container keep only 10-character names in
// their descriptors; the container (a Visual FoxPro table ".dbc" with its memo
// file ".dct") lists the whole names as rows of the object type "Field".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane {

struct TDBFField;

// The bytes after the descriptors' terminator of a Visual FoxPro table: the
// container's path relative to the table, padded with NUL bytes.
inline constexpr std::size_t kBacklinkSize = 263;

enum class ContainerOutcome : std::uint8_t {
    NoContainer,    // the backlink names none
    Taken,          // Names holds one name per descriptor other than _NullFlags
    Missing,        // no file of that name
    Unreadable,     // no Visual FoxPro table with a container's columns, or a read failed
    TableNotListed, // no live Table row names this table
    CountDiffers,   // the Field rows and the descriptors differ in number
};

struct ContainerFieldNames {
    ContainerOutcome Outcome = ContainerOutcome::NoContainer;
    std::string Container; // the path as the backlink gives it
    // Taken: the names in descriptor order, skipping _NullFlags, as stored
    // (in the code page of the container's texts, which the table shares).
    std::vector<std::string> Names;
    std::size_t FieldsListed = 0;   // the container's Field rows of the table
    std::size_t FieldsExpected = 0; // the table's descriptors other than _NullFlags
};

// The long names of the table at tablePath, whose descriptors are fields and
// whose backlink area holds backlink.
ContainerFieldNames FieldNamesFromContainer(const std::string& tablePath,
                                            std::span<const std::uint8_t> backlink,
                                            const std::vector<TDBFField>& fields);

// The value of property `id` in a container's PROPERTY memo: entries of a
// 4-byte little-endian length (counting the whole entry), two bytes, the id
// byte and the value.  Empty when the memo holds no well-formed entry of
// that id.
std::string_view ContainerProperty(std::string_view memo, std::uint8_t id);

} // namespace ostrane
