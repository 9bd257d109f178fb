// The exact text of every output line: header line, type line and record
// lines.  The builder knows field descriptors and a source of field texts,
// not the table reader.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/Columns.h"
#include "output/ValueRules.h"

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

// Builds the lines of one run.  Everything that does not change from record
// to record (selection, widths, alignment, letters) is worked out once.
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
    // NeedsQuoting of the text of line from `start` on: one pass with the
    // table of the bytes that begin a mark, the exact test only on a hit.
    bool NeedsQuotingFrom(const std::string& line, std::size_t start) const;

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

    // The one loop behind every line; appendText(column, out) appends the
    // column's text.  Record lines align by type, header and type lines left;
    // typedTexts: the texts are those of the columns' types.
    template <class AppendText>
    void BuildLine(std::string& line, bool recordLine, bool typedTexts,
                   const AppendText& appendText) const;
    // Appends scratch_, padded to width when the lines have fixed widths,
    // quoted: what JustifyInPlace and AppendValue give, in one go when
    // neither the text nor the padding holds the qualifier.
    void AppendQuotedField(std::string& line, std::size_t width, bool right) const;
    // Completes a field that BuildLine wrote as the qualifier at `at` and the
    // text after it: padded and closed as AppendQuotedField would, or false
    // (the line unchanged) when the text or the padding holds the qualifier.
    // scan false: the text cannot hold it.
    bool FinishQuotedInPlace(std::string& line, std::size_t at, std::size_t width, bool right,
                             bool scan) const;
    // One byte goes in without a call.
    void AppendQualifier(std::string& line) const {
        if (qualifier_.size() == 1) {
            line += qualifier_[0];
        } else {
            line += qualifier_;
        }
    }
    // Whether the text of `length` bytes at p holds the qualifier.
    bool HoldsQualifier(const char* p, std::size_t length) const;
    // The blanks that pad a text of this length to width in fixed mode (none
    // otherwise); throws when the padded text is beyond MaxFormatLength.
    std::size_t FixedPadding(std::size_t length, std::size_t width) const {
        if (!fixedWidth_) return 0;
        if (std::max(length, width) > MaxFormatLength) ThrowFormatTooLong();
        return width > length ? width - length : 0;
    }
    // AppendQuotedField for quoting only where needed (CSV): padded first,
    // as blanks may be the delimiter.
    void AppendFieldQuotedWhenNeeded(std::string& line, std::size_t width, bool right) const;

    std::vector<Column> columns_;
    // The first bytes of the marks that make CSV quote a value (delimiter,
    // qualifier, CR, LF).
    std::array<bool, 256> markStarts_{};
    std::array<std::uint64_t, 4> markWords_{}; // the same bytes, each repeated in a word
    std::string delimiter_;                    // empty when none
    std::string qualifier_;
    bool quoting_ = false;
    bool whenNeeded_ = false; // quoting only values that need it
    bool fixedWidth_ = false;
    bool qualifierHoldsBlank_ = false;
    mutable std::string scratch_; // the field text before quoting
};

// The delimiter goes between the selected fields only.
template <class AppendText>
void LineFormatter::BuildLine(std::string& line, bool recordLine, bool typedTexts,
                              const AppendText& appendText) const {
    line.clear();
    if (!quoting_ && !fixedWidth_) { // the common case: texts and delimiters only
        for (const Column& column : columns_) {
            if (column.Delimited) line += delimiter_;
            appendText(column, line);
        }
        return;
    }
    for (const Column& column : columns_) {
        if (column.Delimited) line += delimiter_;
        const bool right = recordLine && column.RightAligned;
        const bool scan = !typedTexts || column.MayHoldMarks;
        if (!quoting_) { // fixed width
            const std::size_t start = line.size();
            appendText(column, line);
            JustifyInPlace(line, start, column.Width, right);
            continue;
        }
        if (!whenNeeded_) {
            // One pass: the text goes into the line right after its opening
            // qualifier, is scanned once and padded where it lies.
            const std::size_t at = line.size();
            AppendQualifier(line);
            appendText(column, line);
            if (FinishQuotedInPlace(line, at, column.Width, right, scan)) continue;
            scratch_.assign(line, at + qualifier_.size());
            line.resize(at);
            AppendQuotedField(line, column.Width, right);
            continue;
        }
        if (!fixedWidth_) {
            // CSV: the text in place, quoted only when it holds a mark.
            const std::size_t at = line.size();
            appendText(column, line);
            if (scan && NeedsQuotingFrom(line, at)) {
                scratch_.assign(line, at);
                line.resize(at);
                AppendQuoted(line, scratch_, qualifier_);
            }
            continue;
        }
        scratch_.clear();
        appendText(column, scratch_);
        if (whenNeeded_) {
            AppendFieldQuotedWhenNeeded(line, column.Width, right);
        } else {
            AppendQuotedField(line, column.Width, right);
        }
    }
    // CSV readers skip an empty line: a lone empty value is written quoted.
    if (whenNeeded_ && columns_.size() == 1 && line.empty())
        line.append(qualifier_).append(qualifier_);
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
