// Finding the code page of a table that names none, from its texts: those
// that cannot be shown without one (neither ASCII nor UTF-8) are gathered,
// and uchardet tells which character set they read best in.  Its answer
// counts only when it is a code page this system converts and that page
// decodes every gathered text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane {

// Texts of one table that need a code page, up to a number of bytes.
class CodePageSample {
public:
    // A few hundred KB tell the character set of any table; more only
    // costs time.
    static constexpr std::size_t kDefaultCapacity = 256 * 1024;

    explicit CodePageSample(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // Keeps the text when it is neither ASCII nor valid UTF-8, while the
    // sample has room.
    void Add(std::string_view text);
    // No room for more texts.
    bool Full() const { return bytes_.size() >= capacity_; }
    // Whether some text added was neither ASCII nor valid UTF-8.
    bool NeedsCodePage() const { return !ends_.empty(); }

    std::size_t Count() const { return ends_.size(); }
    // The bytes of all texts.
    std::size_t Bytes() const { return bytes_.size(); }
    std::string_view Text(std::size_t i) const;

private:
    std::size_t capacity_;
    std::string bytes_;             // the texts one after another
    std::vector<std::size_t> ends_; // where each text ends in bytes_
};

// The code page of the sample's texts, among the code pages this system
// converts, when uchardet names one and that page decodes every text of
// the sample; 0 for no answer.
std::uint16_t DetectCodePage(const CodePageSample& sample);

} // namespace ostrane
