// The exact text of every output line: header line, type line and record
// lines.  The builder knows field descriptors and a source of field texts,
// not the table reader.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/Columns.h"
#include "output/ValueRules.h"
#include "util/ByteWords.h"

namespace ostrane {

struct OutputSettings;

// Padded texts may be at most this long.
inline constexpr std::size_t MaxFormatLength = 4096;

// The larger of the field length and the byte length of its name.
std::size_t ColumnWidth(const FieldDescriptor& field);
// True for the numeric types that fixed-width lines pad on the left.
bool IsRightAligned(char fieldType);
// The letter of the type line: A B S I D T N O L M F G C, '<' when unknown.
char TypeLetter(char fieldType);

// Raises EConvertError "Format result longer than 4096 characters".
[[noreturn]] void ThrowFormatTooLong();

// Blanks after (JustifyLeft) or before (JustifyRight) the text up to width
// bytes; never cuts.  A result longer than MaxFormatLength raises
// EConvertError "Format result longer than 4096 characters".
std::string JustifyLeft(std::string_view text, std::size_t width);
std::string JustifyRight(std::string_view text, std::size_t width);
// Pads the bytes of text from position start on, in place, by the same rules.
void JustifyInPlace(std::string& text, std::size_t start, std::size_t width, bool right);

// q + text + q, where every occurrence of q inside the text (scanned from the
// last byte to the first, counting copies already inserted) gains a copy.
std::string QuoteValue(std::string_view text, std::string_view q);
// Appends QuoteValue(text, q) to out.
void AppendQuoted(std::string& out, std::string_view text, std::string_view q);

// Appends the text of field i of the current record to out (nothing for a
// field without value).  A final subclass passed to BuildRecordLine is
// called directly, without a virtual call per field.
class FieldTextSource {
public:
    virtual void AppendFieldText(std::size_t i, std::string& out) const = 0;

protected:
    ~FieldTextSource() = default;
};

// Whether a source's texts are those that fields of their types write (a
// record's, marked by a member TypedTexts), so that the texts of numbers,
// dates and logicals hold only the bytes these write.
template <class Source> inline constexpr bool HasTypedTexts = requires {
    Source::TypedTexts;
};

// The bytes of the eight at p that equal the byte repeated in one of the
// words: the high bit of each such byte set, exactly (no borrow from a
// neighbour), so that a caller may ignore some of the eight.
template <std::size_t N>
[[gnu::always_inline]] inline std::uint64_t
MatchingBytes(const char* p, const std::array<std::uint64_t, N>& words) {
    std::uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    std::uint64_t matches = 0;
    for (const std::uint64_t word : words)
        matches |= ZeroBytesExactly(bytes ^ word); // a zero byte where they match
    return matches;
}

// Whether any of the n bytes at p is the byte repeated in one of the words,
// eight bytes at a time: a word holds the byte when its difference from the
// repeated byte has a zero byte.  A text of eight or more bytes ends with its
// last eight, overlapping those passed; a shorter one is read as the last
// bytes of the eight that end it when the buffer, from floor on, holds them.
template <std::size_t N>
[[gnu::always_inline]] inline bool HoldsAnyByte(const char* floor, const char* p, std::size_t n,
                                                const std::array<std::uint64_t, N>& words) {
    if (n < 8) {
        if (n == 0) return false;
        if constexpr (std::endian::native == std::endian::little) {
            // The text is the high bytes of the word read.
            if (p + n - floor >= 8) return (MatchingBytes(p + n - 8, words) >> (8 * (8 - n))) != 0;
        }
        for (const char* end = p + n; p < end; ++p) {
            for (const std::uint64_t word : words)
                if (static_cast<unsigned char>(*p) == (word & 0xFF)) return true;
        }
        return false;
    }
    const auto holds = [&words](const char* at) {
        std::uint64_t bytes;
        std::memcpy(&bytes, at, sizeof bytes);
        std::uint64_t zeros = 0;
        for (const std::uint64_t word : words) zeros |= BytesBelow(bytes ^ word, 1);
        return (zeros & kByteHighs) != 0;
    };
    const char* const last = p + n - 8;
    for (; p < last; p += 8)
        if (holds(p)) return true;
    return holds(last);
}

// Copies n bytes (at most 16) from src to dst, which may overlap: all are
// read before any is written, without a call.
[[gnu::always_inline]] inline void MoveFewBytes(char* dst, const char* src, std::size_t n) {
    if (n >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, src, 8);
        std::memcpy(&tail, src + n - 8, 8);
        std::memcpy(dst, &head, 8);
        std::memcpy(dst + n - 8, &tail, 8);
    } else if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, src, 4);
        std::memcpy(&tail, src + n - 4, 4);
        std::memcpy(dst, &head, 4);
        std::memcpy(dst + n - 4, &tail, 4);
    } else if (n > 0) {
        const char first = src[0], middle = src[n / 2], final = src[n - 1];
        dst[0] = first;
        dst[n / 2] = middle;
        dst[n - 1] = final;
    }
}

// Blanks n bytes (at most 16) at p without a call.
[[gnu::always_inline]] inline void BlankFewBytes(char* p, std::size_t n) {
    constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
    if (n >= 8) {
        std::memcpy(p, &kBlanks, 8);
        std::memcpy(p + n - 8, &kBlanks, 8);
    } else if (n >= 4) {
        std::memcpy(p, &kBlanks, 4);
        std::memcpy(p + n - 4, &kBlanks, 4);
    } else if (n > 0) {
        p[0] = p[n / 2] = p[n - 1] = ' ';
    }
}

// Moves the `length` bytes at field `padding` bytes on, into the blanks
// that followed them, and blanks those they leave: the text aligned right.
// Short texts move without a call.
[[gnu::always_inline]] inline void AlignRightInBlanks(char* field, std::size_t length,
                                                      std::size_t padding) {
    const std::size_t blanks = std::min(padding, length); // the rest are blanks already
    if (length <= 16) {
        MoveFewBytes(field + padding, field, length);
        BlankFewBytes(field, blanks);
    } else {
        std::memmove(field + padding, field, length);
        std::memset(field, ' ', blanks);
    }
}

// Appends `padding` blanks to the text of `text` from start on, or with
// right set puts them before it: the text moves to the end, and blanks go
// where it stood.
[[gnu::always_inline]] inline void PadInPlace(std::string& text, std::size_t start,
                                              std::size_t padding, bool right) {
    const std::size_t length = text.size() - start;
    text.append(padding, ' ');
    if (right && padding > 0) AlignRightInBlanks(text.data() + start, length, padding);
}

// The bytes that may be read after the end of a view given to
// AppendAfterPadding.
inline constexpr std::size_t AppendSlack = 16;

// Appends `bytes`, whose first `padding` are blanks, after the text of
// `text` from start on: with right set, those blanks go before the text.
// AppendSlack bytes from bytes.data() must be readable: a short view is
// appended as that many bytes, a count the compiler copies without a call,
// and the line cut back.
[[gnu::always_inline]] inline void AppendAfterPadding(std::string& text, std::size_t start,
                                                      std::string_view bytes, std::size_t padding,
                                                      bool right) {
    const std::size_t length = text.size() - start;
    if (bytes.size() <= AppendSlack) {
        text.append(bytes.data(), AppendSlack);
        text.erase(text.size() - (AppendSlack - bytes.size()));
    } else {
        text.append(bytes);
    }
    if (right && padding > 0) AlignRightInBlanks(text.data() + start, length, padding);
}

// Builds the lines of one run.  Everything that does not change from record
// to record (selection, widths, alignment, letters, the shape of the lines)
// is worked out once.
class LineFormatter {
public:
    // The lines of the written columns; with fields, of those the settings
    // select.
    LineFormatter(const std::vector<OutputColumn>& columns, const OutputSettings& settings);
    LineFormatter(const std::vector<FieldDescriptor>& fields, const OutputSettings& settings);

    // Each replaces the content of line.
    void BuildHeaderLine(std::string& line) const;
    void BuildTypeLine(std::string& line) const;
    template <class Source> void BuildRecordLine(std::string& line, const Source& values) const {
        BuildLine(line, true, HasTypedTexts<Source>,
                  [&values](const Column& column, std::string& out) {
                      values.AppendFieldText(column.Index, out);
                  });
    }

    // Appends text to line: nothing when text is empty, unchanged without a
    // qualifier, quoted with one (when quoting only where needed: when it
    // holds the delimiter, the qualifier, CR or LF).
    void AppendValue(std::string& line, std::string_view text) const;
    // Whether a value must be quoted when quoting only where needed.
    bool NeedsQuoting(std::string_view text) const;
    // NeedsQuoting of the text of line from `start` on: one pass for the
    // bytes that begin a mark, the exact test only on a hit.
    [[gnu::always_inline]] bool NeedsQuotingFrom(const std::string& line, std::size_t start) const {
        return NeedsQuotingFrom(line, start, markWords_);
    }

private:
    // A selected field.
    struct Column {
        std::size_t Index = 0; // position in the table
        std::string Name;
        char Letter = '<';
        bool Delimited = false; // a delimiter goes before it: not the first selected
        bool RightAligned = false;
        std::size_t Width = 0;
        // Its record texts may hold a byte of the delimiter or the
        // qualifier: not so for numbers, dates and logicals when the marks
        // are bytes that none of them writes, whose texts are not scanned.
        bool MayHoldMarks = true;
    };

    // What the lines hold besides the texts, chosen once for the run.
    enum class Shape : std::uint8_t {
        Plain,          // texts and delimiters
        Fixed,          // texts padded to their widths
        Quoted,         // every value quoted, padded first with fixed widths
        Csv,            // values quoted only where needed
        FixedWhenNeeded // padded, then quoted only where needed
    };

    // The one loop behind every line; appendText(column, out) appends the
    // column's text.  Record lines align by type, header and type lines left;
    // typedTexts: the texts are those of the columns' types.
    template <class AppendText>
    void BuildLine(std::string& line, bool recordLine, bool typedTexts,
                   const AppendText& appendText) const;
    // BuildLine's loop for each shape.
    template <class AppendText>
    void BuildPlainLine(std::string& line, const AppendText& appendText) const;
    template <class AppendText>
    void BuildFixedLine(std::string& line, bool recordLine, const AppendText& appendText) const;
    template <class AppendText>
    void BuildQuotedLine(std::string& line, bool recordLine, bool typedTexts,
                         const AppendText& appendText) const;
    template <class AppendText>
    void BuildCsvLine(std::string& line, bool typedTexts, const AppendText& appendText) const;
    template <class AppendText>
    void BuildFixedWhenNeededLine(std::string& line, bool recordLine,
                                  const AppendText& appendText) const;
    // One byte goes in without a call.  delimiter: delimiter_, held by the
    // caller's loop, where writes of bytes into the line do not make the
    // compiler read it again.
    [[gnu::always_inline]] static void AppendDelimiter(std::string& line,
                                                       std::string_view delimiter) {
        if (delimiter.size() == 1) {
            line += delimiter[0];
        } else {
            line += delimiter;
        }
    }
    // Appends scratch_, padded to width when the lines have fixed widths,
    // quoted: what JustifyInPlace and AppendValue give, in one go when
    // neither the text nor the padding holds the qualifier.
    void AppendQuotedField(std::string& line, std::size_t width, bool right) const;
    // NeedsQuotingFrom with markWords_ as the caller holds them.
    [[gnu::always_inline]] bool NeedsQuotingFrom(const std::string& line, std::size_t start,
                                                 const std::array<std::uint64_t, 4>& words) const {
        return HoldsAnyByte(line.data(), line.data() + start, line.size() - start, words) &&
               NeedsQuoting(std::string_view(line).substr(start));
    }
    // What quoting a field reads of the formatter, copied into the loop of a
    // line: writes of bytes into the line would make the compiler read the
    // members again for every field.
    struct QuotingMarks {
        std::string_view Qualifier;
        std::array<std::uint64_t, 1> QualifierWord; // its first byte repeated
        bool FixedWidth;
        bool QualifierHoldsBlank;
        // Whether the text of `length` bytes at p holds the qualifier: a pass
        // for its first byte, the exact test only on a hit of a longer one.
        // floor: where the readable bytes before p begin.
        [[gnu::always_inline]] bool HoldsQualifier(const char* floor, const char* p,
                                                   std::size_t length) const {
            if (!HoldsAnyByte(floor, p, length, QualifierWord)) return Qualifier.empty();
            return Qualifier.size() == 1 ||
                   std::string_view(p, length).find(Qualifier) != std::string_view::npos;
        }
    };
    // Completes a field that BuildLine wrote as the qualifier at `at` and the
    // text after it: padded and closed as AppendQuotedField would, then
    // followed by the rest of `close`, all in one append; or false (the line
    // unchanged) when the text or the padding holds the qualifier.  close is
    // the end of a FieldTail (its blanks before it).  scan false: the text
    // cannot hold the qualifier.
    // marks: the formatter's, held by the caller's loop.
    [[gnu::always_inline]] static bool FinishQuotedInPlace(std::string& line, std::size_t at,
                                                           std::size_t width, bool right, bool scan,
                                                           std::string_view close,
                                                           const QuotingMarks& marks) {
        const std::size_t start = at + marks.Qualifier.size();
        const std::size_t length = line.size() - start;
        const std::size_t padding = FixedPadding(marks.FixedWidth, length, width);
        // Blanks of the padding could make a qualifier with a blank in it.
        if (padding > 0 && marks.QualifierHoldsBlank) return false;
        if (scan && marks.HoldsQualifier(line.data(), line.data() + start, length)) return false;
        if (length + padding == 0) { // an empty value is not quoted
            line.resize(at);
            line.append(close.substr(marks.Qualifier.size()));
            return true;
        }
        // The padding is at most the widest column's, the blanks before close.
        AppendAfterPadding(line, start,
                           std::string_view(close.data() - padding, padding + close.size()),
                           padding, right);
        return true;
    }
    // The field that BuildLine wrote as the qualifier at `at` and the text
    // after it, quoted again by AppendQuotedField: for texts that
    // FinishQuotedInPlace does not complete.
    void RequoteField(std::string& line, std::size_t at, std::size_t width, bool right) const;
    // The text of line from `at` on, quoted (CSV).
    void QuoteFrom(std::string& line, std::size_t at) const;
    // The blanks that pad a text of this length to width in fixed mode (none
    // otherwise); throws when the padded text is beyond MaxFormatLength.
    [[gnu::always_inline]] std::size_t FixedPadding(std::size_t length, std::size_t width) const {
        return FixedPadding(fixedWidth_, length, width);
    }
    [[gnu::always_inline]] static std::size_t FixedPadding(bool fixedWidth, std::size_t length,
                                                           std::size_t width) {
        if (!fixedWidth) return 0;
        if (std::max(length, width) > MaxFormatLength) ThrowFormatTooLong();
        return width > length ? width - length : 0;
    }
    // AppendQuotedField for quoting only where needed (CSV): padded first,
    // as blanks may be the delimiter.
    void AppendFieldQuotedWhenNeeded(std::string& line, std::size_t width, bool right) const;

    std::vector<Column> columns_;
    // The first bytes of the marks that make CSV quote a value (delimiter,
    // qualifier, CR, LF), each repeated in a word.
    std::array<std::uint64_t, 4> markWords_{};
    // The first byte of the qualifier repeated in a word.
    std::array<std::uint64_t, 1> qualifierWord_{};
    std::string delimiter_; // empty when none
    std::string qualifier_;
    // What follows the text of a quoted field, each after as many blanks as
    // the widest padding: for every field but the last the qualifier, the
    // delimiter and the next field's qualifier (a joint), for the last the
    // qualifier.
    // Bytes ends with AppendSlack blanks more, read by AppendAfterPadding.
    struct FieldTail {
        FieldTail() = default;
        FieldTail(std::size_t blanks, const std::string& close)
            : Bytes(std::string(blanks, ' ') + close + std::string(AppendSlack, ' ')),
              Blanks(blanks), CloseSize(close.size()) {}
        std::string_view Close() const { return std::string_view(Bytes).substr(Blanks, CloseSize); }
        std::string Bytes;
        std::size_t Blanks = 0;
        std::size_t CloseSize = 0;
    };
    FieldTail jointTail_;
    FieldTail lastTail_;
    Shape shape_ = Shape::Plain;
    bool quoting_ = false;
    bool whenNeeded_ = false; // quoting only values that need it
    bool fixedWidth_ = false;
    bool qualifierHoldsBlank_ = false;
    mutable std::string scratch_; // the field text before quoting
};

// The delimiter goes between the selected fields only.  Each shape has its
// own loop, a function of its own: small enough for the compiler to inline
// the appends of single bytes in it.
template <class AppendText>
void LineFormatter::BuildLine(std::string& line, bool recordLine, bool typedTexts,
                              const AppendText& appendText) const {
    line.clear();
    switch (shape_) {
    case Shape::Plain: return BuildPlainLine(line, appendText);
    case Shape::Fixed: BuildFixedLine(line, recordLine, appendText); break;
    case Shape::Quoted: return BuildQuotedLine(line, recordLine, typedTexts, appendText);
    case Shape::Csv: BuildCsvLine(line, typedTexts, appendText); break;
    case Shape::FixedWhenNeeded: BuildFixedWhenNeededLine(line, recordLine, appendText); break;
    }
    // CSV readers skip an empty line: a lone empty value is written quoted.
    if (whenNeeded_ && columns_.size() == 1 && line.empty())
        line.append(qualifier_).append(qualifier_);
}

template <class AppendText>
void LineFormatter::BuildPlainLine(std::string& line, const AppendText& appendText) const {
    const std::string_view delimiter = delimiter_;
    for (const Column& column : columns_) {
        if (column.Delimited) AppendDelimiter(line, delimiter);
        appendText(column, line);
    }
}

template <class AppendText>
void LineFormatter::BuildFixedLine(std::string& line, bool recordLine,
                                   const AppendText& appendText) const {
    const std::string_view delimiter = delimiter_;
    for (const Column& column : columns_) {
        if (column.Delimited) AppendDelimiter(line, delimiter);
        const std::size_t start = line.size();
        appendText(column, line);
        const std::size_t padding = FixedPadding(line.size() - start, column.Width);
        if (padding > 0) PadInPlace(line, start, padding, recordLine && column.RightAligned);
    }
}

// One pass: the text goes into the line right after its opening qualifier,
// is scanned once and padded where it lies.  The end of each field, the
// delimiter and the next field's opening qualifier go in with one append.
template <class AppendText>
void LineFormatter::BuildQuotedLine(std::string& line, bool recordLine, bool typedTexts,
                                    const AppendText& appendText) const {
    if (columns_.empty()) return;
    line += qualifier_;
    const QuotingMarks marks{qualifier_, qualifierWord_, fixedWidth_, qualifierHoldsBlank_};
    const std::string_view joint = jointTail_.Close();
    const std::string_view lastClose = lastTail_.Close();
    const Column* const last = &columns_.back();
    for (const Column& column : columns_) {
        const bool right = recordLine && column.RightAligned;
        const std::string_view close = &column == last ? lastClose : joint;
        const std::size_t at = line.size() - marks.Qualifier.size();
        appendText(column, line);
        if (!FinishQuotedInPlace(line, at, column.Width, right, !typedTexts || column.MayHoldMarks,
                                 close, marks)) {
            RequoteField(line, at, column.Width, right);
            line.append(close.substr(marks.Qualifier.size()));
        }
    }
}

// The text in place, quoted only when it holds a mark.
template <class AppendText>
void LineFormatter::BuildCsvLine(std::string& line, bool typedTexts,
                                 const AppendText& appendText) const {
    const std::string_view delimiter = delimiter_;
    const std::array<std::uint64_t, 4> markWords = markWords_; // held as the delimiter is
    for (const Column& column : columns_) {
        if (column.Delimited) AppendDelimiter(line, delimiter);
        const std::size_t at = line.size();
        appendText(column, line);
        if ((!typedTexts || column.MayHoldMarks) && NeedsQuotingFrom(line, at, markWords))
            QuoteFrom(line, at);
    }
}

template <class AppendText>
void LineFormatter::BuildFixedWhenNeededLine(std::string& line, bool recordLine,
                                             const AppendText& appendText) const {
    const std::string_view delimiter = delimiter_;
    for (const Column& column : columns_) {
        if (column.Delimited) AppendDelimiter(line, delimiter);
        scratch_.clear();
        appendText(column, scratch_);
        AppendFieldQuotedWhenNeeded(line, column.Width, recordLine && column.RightAligned);
    }
}

} // namespace ostrane

namespace ostrane {

struct SinkRequest;
class OutputSink;

// The sink of the delimited and fixed-width lines, CSV included.
std::unique_ptr<OutputSink> MakeLineSink(const SinkRequest& request);

// The rule of every field; empty when all of them write their plain text
// (the common case, with nothing to look up per field).
std::vector<ValueRule> LineValueRules(const std::vector<FieldDescriptor>& fields,
                                      const OutputSettings& settings);

} // namespace ostrane
