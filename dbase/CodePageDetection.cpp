#include "dbase/CodePageDetection.h"

#include <uchardet.h>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/AsciiCase.h"
#include "platform/CodePage.h"

namespace ostrane {
namespace {

// Upper case without "-" and "_": "WINDOWS-1251" and "windows_1251" alike.
std::string CanonicalName(std::string_view name) {
    std::string canonical;
    for (const char c : name)
        if (c != '-' && c != '_') canonical += UpperAscii(c);
    return canonical;
}

// Less input than uchardet needs to answer (see NamedCodePage).
constexpr std::size_t kMinimumInput = 256;
// A single-byte code page is told by the letters outside ASCII; from fewer
// than these uchardet's answer is a guess (Latin "\xE9\xE0" is Hebrew to
// it), and the Windows-1252 reading of texts for other tools is the better
// one.
constexpr std::size_t kMinimumHighBytes = 4;

std::size_t HighBytes(const CodePageSample& sample) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < sample.Count(); ++i)
        for (const char c : sample.Text(i)) count += static_cast<unsigned char>(c) >= 0x80;
    return count;
}

// The Windows code page that tables hold in place of an ISO 8859 part or
// of GB18030 that uchardet names: taken when it reads every text of the
// sample as the named one does, since the texts not sampled were most
// likely written by the same Windows program.
struct Sibling {
    std::uint16_t Named;
    std::uint16_t Windows;
};

constexpr Sibling kSiblings[] = {
    {28591, 1252}, {28605, 1252}, {28592, 1250}, {28597, 1253}, {28599, 1254},
    {28603, 1257}, {28598, 1255}, {28601, 874},  {54936, 936},
};

// Answers that name no code page of a table: no high bytes at all, or
// forms of Unicode, which the sample's texts are not.
bool NamesNoCodePage(std::string_view canonical) {
    constexpr std::string_view kUnusable[] = {"ASCII", "UTF", "ISO2022", "HZ"};
    return canonical.empty() ||
           std::any_of(std::begin(kUnusable), std::end(kUnusable),
                       [&](std::string_view prefix) { return canonical.starts_with(prefix); });
}

// The code page an answer names; 0 for none this system converts.
std::uint16_t CodePageOfAnswer(std::string_view answer) {
    std::uint16_t codePage = 0;
    if (NamesNoCodePage(CanonicalName(answer)) || !CodePageFromName(answer, codePage)) return 0;
    return codePage;
}

bool DecodesEveryText(const CodePageSample& sample, std::uint16_t codePage) {
    for (std::size_t i = 0; i < sample.Count(); ++i)
        if (!DecodesEveryByte(sample.Text(i), codePage)) return false;
    return true;
}

// Whether the two code pages give the same characters for every text.
bool ReadsAlike(const CodePageSample& sample, std::uint16_t a, std::uint16_t b) {
    std::u16string first, second;
    for (std::size_t i = 0; i < sample.Count(); ++i) {
        CodePageToUtf16(sample.Text(i), a, first);
        CodePageToUtf16(sample.Text(i), b, second);
        if (first != second) return false;
    }
    return true;
}

struct DetectorDeleter {
    void operator()(uchardet_t detector) const { uchardet_delete(detector); }
};
using Detector = std::unique_ptr<std::remove_pointer_t<uchardet_t>, DetectorDeleter>;

// uchardet's name for the character set of the texts, one per line, each
// fed `times` times.
std::string CharsetOfTexts(const CodePageSample& sample, std::size_t times) {
    const Detector detector(uchardet_new());
    if (!detector) return {};
    for (std::size_t round = 0; round < times; ++round) {
        for (std::size_t i = 0; i < sample.Count(); ++i) {
            const std::string_view text = sample.Text(i);
            if (uchardet_handle_data(detector.get(), text.data(), text.size()) != 0 ||
                uchardet_handle_data(detector.get(), "\n", 1) != 0)
                return {};
        }
    }
    uchardet_data_end(detector.get());
    const char* charset = uchardet_get_charset(detector.get());
    return charset == nullptr ? std::string() : std::string(charset);
}

// The code page uchardet names for the sample; 0 for none.  uchardet
// answers only once it has seen enough bytes to trust its statistics, and a
// table's few short texts are all there is: fed again until they fill
// kMinimumInput, they can tell a multi-byte page, whose byte pairs
// DetectCodePage then checks; a single-byte page named from repeated texts
// is a guess, so for those the answer to the texts as they are counts.
std::uint16_t NamedCodePage(const CodePageSample& sample) {
    if (sample.Bytes() < kMinimumInput) {
        const std::size_t times = kMinimumInput / (sample.Bytes() + sample.Count()) + 1;
        const std::uint16_t named = CodePageOfAnswer(CharsetOfTexts(sample, times));
        if (IsMultiByteCodePage(named)) return named;
    }
    if (HighBytes(sample) < kMinimumHighBytes) return 0;
    return CodePageOfAnswer(CharsetOfTexts(sample, 1));
}

} // namespace

void CodePageSample::Add(std::string_view text) {
    if (Full() || IsValidUtf8(text)) return; // ASCII is valid UTF-8
    bytes_ += text;
    ends_.push_back(bytes_.size());
}

std::string_view CodePageSample::Text(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
}

std::uint16_t DetectCodePage(const CodePageSample& sample) {
    if (!sample.NeedsCodePage()) return 0;
    const std::uint16_t named = NamedCodePage(sample);
    if (named == 0 || !DecodesEveryText(sample, named)) return 0;
    for (const Sibling& sibling : kSiblings) {
        if (sibling.Named == named && DecodesEveryText(sample, sibling.Windows) &&
            ReadsAlike(sample, named, sibling.Windows))
            return sibling.Windows;
    }
    return named;
}

} // namespace ostrane
