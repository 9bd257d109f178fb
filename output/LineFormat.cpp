#include "output/LineFormat.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "dbase/RecordDecoder.h"
#include "output/OutputSettings.h"
#include "output/Sink.h"
#include "output/TextTarget.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/Value.h"

namespace ostrane {
namespace {

struct TypeLetterEntry {
    char FieldType;
    char Letter;
};

// The first letter of each field type's name.
constexpr std::array<TypeLetterEntry, 19> TypeLetters{{
    {'+', 'A'}, {'I', 'A'}, {'0', 'B'}, {'2', 'S'}, {'4', 'I'}, {'8', 'D'}, {'@', 'T'},
    {'B', 'B'}, {'C', 'S'}, {'D', 'D'}, {'F', 'N'}, {'N', 'N'}, {'G', 'O'}, {'L', 'L'},
    {'M', 'M'}, {'O', 'F'}, {'P', 'G'}, {'T', 'T'}, {'Y', 'C'},
}};

// The numeric types whose fixed-width values are padded on the left.
constexpr std::string_view RightAlignedTypes = "+248FINOY";

} // namespace

std::size_t ColumnWidth(const FieldDescriptor& field) {
    return std::max<std::size_t>(field.Length, field.Name.size());
}

bool IsRightAligned(char fieldType) {
    return RightAlignedTypes.find(fieldType) != std::string_view::npos;
}

char TypeLetter(char fieldType) {
    for (const TypeLetterEntry& entry : TypeLetters) {
        if (entry.FieldType == fieldType) return entry.Letter;
    }
    return '<';
}

void ThrowFormatTooLong() {
    throw EConvertError(std::string(msg::FormatTooLong));
}

void JustifyInPlace(std::string& text, std::size_t start, std::size_t width, bool right) {
    const std::size_t length = text.size() - start;
    if (std::max(length, width) > MaxFormatLength) ThrowFormatTooLong();
    if (length < width) PadInPlace(text, start, width - length, right);
}

std::string JustifyLeft(std::string_view text, std::size_t width) {
    std::string result(text);
    JustifyInPlace(result, 0, width, false);
    return result;
}

std::string JustifyRight(std::string_view text, std::size_t width) {
    std::string result(text);
    JustifyInPlace(result, 0, width, true);
    return result;
}

void AppendQuoted(std::string& out, std::string_view text, std::string_view q) {
    if (!q.empty() && text.find(q) == std::string_view::npos) {
        // The common case, written in one go: nothing to double (a copy is
        // only ever inserted before an occurrence of q in the text).
        const std::size_t at = out.size();
        out.resize(at + text.size() + 2 * q.size());
        char* p = out.data() + at;
        std::memcpy(p, q.data(), q.size());
        std::memcpy(p + q.size(), text.data(), text.size());
        std::memcpy(p + q.size() + text.size(), q.data(), q.size());
        return;
    }
    out += q;
    if (q.size() == 1) {
        // Each qualifier byte doubled.
        std::size_t from = 0;
        for (std::size_t at; (at = text.find(q[0], from)) != std::string_view::npos;
             from = at + 1) {
            out.append(text.substr(from, at + 1 - from));
            out += q[0];
        }
        out.append(text.substr(from));
    } else if (q.empty()) {
        out += text;
    } else {
        // A copy inserted at p can make the text from p-1 on begin with q,
        // so the result is built from the end, reversed.
        thread_local std::string reversed;
        reversed.clear();
        for (std::size_t p = text.size(); p-- > 0;) {
            reversed += text[p];
            if (reversed.size() >= q.size() && std::equal(q.begin(), q.end(), reversed.rbegin())) {
                reversed.append(q.rbegin(), q.rend());
            }
        }
        out.append(reversed.rbegin(), reversed.rend());
    }
    out += q;
}

std::string QuoteValue(std::string_view text, std::string_view q) {
    std::string result;
    AppendQuoted(result, text, q);
    return result;
}

namespace {

// Whether a byte can be part of the text of a number, a date or a logical
// under these settings: digits, letters (exponents, NAN, month names,
// true), signs, blanks, separators and anything the date and time patterns
// or the names write.  No text written holds the thousand separator.
bool NumbersOrDatesMayHold(unsigned char c, const FormatSettings& fs) {
    constexpr std::string_view Punctuation = " +-";
    if (c >= 0x80 || std::isalnum(c) != 0 || Punctuation.find(char(c)) != std::string_view::npos)
        return true;
    const char byte = char(c);
    if (byte == fs.DecimalSeparator || byte == fs.DateSeparator || byte == fs.TimeSeparator)
        return true;
    for (const std::string* piece :
         {&fs.ShortDateFormat, &fs.LongTimeFormat, &fs.TimeAMString, &fs.TimePMString}) {
        if (piece->find(byte) != std::string::npos) return true;
    }
    const auto holds = [byte](const std::string& name) {
        return name.find(byte) != std::string::npos;
    };
    return std::any_of(fs.ShortMonthNames.begin(), fs.ShortMonthNames.end(), holds) ||
           std::any_of(fs.LongMonthNames.begin(), fs.LongMonthNames.end(), holds);
}

// Whether a number, date or logical text may hold a byte of the marks.
bool NumbersOrDatesMayHoldAny(std::string_view marks) {
    const FormatSettings& fs = CurrentFormatSettings();
    return std::any_of(marks.begin(), marks.end(),
                       [&fs](char c) { return NumbersOrDatesMayHold(unsigned(c) & 0xFF, fs); });
}

} // namespace

LineFormatter::LineFormatter(const std::vector<FieldDescriptor>& fields,
                             const OutputSettings& settings)
    : LineFormatter(SelectColumns(fields, settings).Columns, settings) {}

LineFormatter::LineFormatter(const std::vector<OutputColumn>& columns,
                             const OutputSettings& settings)
    : delimiter_(settings.Delimiter == NoneMark ? std::string() : settings.Delimiter),
      qualifier_(settings.Qualifier), quoting_(settings.Qualifier != NoneMark),
      whenNeeded_(settings.QuoteWhenNeeded), fixedWidth_(settings.FixedWidth),
      qualifierHoldsBlank_(qualifier_.find(' ') != std::string::npos) {
    // The marks a quoted text is scanned for: the qualifier, and in CSV the
    // delimiter and the line breaks.
    std::string marks = qualifier_;
    if (whenNeeded_) marks += delimiter_ + "\r\n";
    const bool typedTextsMayHoldMarks = NumbersOrDatesMayHoldAny(marks);
    const char firstBytes[] = {delimiter_.empty() ? '\n' : delimiter_[0],
                               qualifier_.empty() ? '\n' : qualifier_[0], '\r', '\n'};
    for (std::size_t i = 0; i < markWords_.size(); ++i)
        markWords_[i] = 0x0101010101010101ull * static_cast<unsigned char>(firstBytes[i]);
    qualifierWord_[0] = markWords_[1];
    if (!quoting_) {
        shape_ = fixedWidth_ ? Shape::Fixed : Shape::Plain;
    } else if (!whenNeeded_) {
        shape_ = Shape::Quoted;
    } else {
        shape_ = fixedWidth_ ? Shape::FixedWhenNeeded : Shape::Csv;
    }
    for (const OutputColumn& selected : columns) {
        const FieldDescriptor& field = selected.Field;
        Column column;
        column.Index = selected.Index;
        column.Name = selected.Name;
        column.Letter = TypeLetter(field.FieldType);
        column.Delimited = !columns_.empty() && !delimiter_.empty();
        column.RightAligned = IsRightAligned(field.FieldType);
        column.Width = ColumnWidth(field);
        column.MayHoldMarks =
            typedTextsMayHoldMarks || TextKindOf(field.FieldType) == TextKind::Characters;
        columns_.push_back(std::move(column));
    }
    // Fixed widths pad a text by at most its column's width, itself at most
    // MaxFormatLength when the text is padded at all.
    std::size_t widest = 0;
    for (const Column& column : columns_) widest = std::max(widest, column.Width);
    const std::size_t blanks = fixedWidth_ ? std::min(widest, MaxFormatLength) : 0;
    jointTail_ = FieldTail(blanks, qualifier_ + delimiter_ + qualifier_);
    lastTail_ = FieldTail(blanks, qualifier_);
}

void LineFormatter::BuildHeaderLine(std::string& line) const {
    BuildLine(line, false, false,
              [](const Column& column, std::string& out) { out += column.Name; });
}

void LineFormatter::BuildTypeLine(std::string& line) const {
    BuildLine(line, false, false,
              [](const Column& column, std::string& out) { out += column.Letter; });
}

void LineFormatter::AppendQuotedField(std::string& line, std::size_t width, bool right) const {
    const std::size_t length = scratch_.size();
    const std::size_t padding = FixedPadding(length, width);
    const bool single = qualifier_.size() == 1;
    if (!single || (padding > 0 && qualifier_[0] == ' ') ||
        scratch_.find(qualifier_[0]) != std::string::npos) {
        if (fixedWidth_) JustifyInPlace(scratch_, 0, width, right);
        return AppendValue(line, scratch_);
    }
    if (length + padding == 0) return; // an empty value is not quoted
    // Blanks for the whole field, then the qualifiers and the text on them.
    const std::size_t at = line.size();
    line.append(length + padding + 2, ' ');
    char* field = line.data() + at;
    field[0] = qualifier_[0];
    std::memcpy(field + 1 + (right ? padding : 0), scratch_.data(), length);
    field[length + padding + 1] = qualifier_[0];
}

void LineFormatter::RequoteField(std::string& line, std::size_t at, std::size_t width,
                                 bool right) const {
    scratch_.assign(line, at + qualifier_.size());
    line.resize(at);
    AppendQuotedField(line, width, right);
}

void LineFormatter::QuoteFrom(std::string& line, std::size_t at) const {
    scratch_.assign(line, at);
    line.resize(at);
    AppendQuoted(line, scratch_, qualifier_);
}

void LineFormatter::AppendFieldQuotedWhenNeeded(std::string& line, std::size_t width,
                                                bool right) const {
    if (fixedWidth_) JustifyInPlace(scratch_, 0, width, right);
    AppendValue(line, scratch_);
}

bool LineFormatter::NeedsQuoting(std::string_view text) const {
    constexpr std::string_view LineBreaks = "\r\n";
    return text.find_first_of(LineBreaks) != std::string_view::npos ||
           (!delimiter_.empty() && text.find(delimiter_) != std::string_view::npos) ||
           (!qualifier_.empty() && text.find(qualifier_) != std::string_view::npos);
}

void LineFormatter::AppendValue(std::string& line, std::string_view text) const {
    if (text.empty()) return;
    if (quoting_ && (!whenNeeded_ || NeedsQuoting(text))) {
        AppendQuoted(line, text, qualifier_);
    } else {
        line += text;
    }
}

namespace {

// The texts of the fields of a record by their rules (trimmed, base64, ...).
class RuledFields final : public FieldTextSource {
public:
    static constexpr bool TypedTexts = true;

    RuledFields(const RecordFields& record, const std::vector<ValueRule>& rules, bool forOtherTools)
        : record_(record), rules_(rules), forOtherTools_(forOtherTools) {}

    void AppendFieldText(std::size_t i, std::string& out) const override {
        const std::size_t start = out.size();
        // A trimmed text leaves its trailing blanks in the record.
        const bool trimmed = rules_[i] == ValueRule::TrimmedText;
        if (trimmed ? record_.AppendTrimmedTextFromBytes(i, out)
                    : record_.AppendTextFromBytes(i, out)) {
            if (rules_[i] != ValueRule::Text && !trimmed) ApplyRuleToText(out, start, rules_[i]);
            return;
        }
        const Value* value = record_.FieldValueOrNil(i);
        if (value != nullptr) AppendRuledText(out, rules_[i], *value, forOtherTools_);
    }

private:
    const RecordFields& record_;
    const std::vector<ValueRule>& rules_;
    bool forOtherTools_;
};

class LineSink final : public OutputSink {
public:
    explicit LineSink(const SinkRequest& request)
        : formatter_(request.Columns, request.Settings),
          rules_(LineValueRules(request.Fields, request.Settings)),
          forOtherTools_(IsForOtherTools(request.Settings)),
          target_(request.TargetName, request.Settings.RecordSeparator) {
        if (request.Settings.HeaderLine) {
            formatter_.BuildHeaderLine(line_);
            target_.WriteLine(line_);
        }
        if (request.Settings.TypeLine) {
            formatter_.BuildTypeLine(line_);
            target_.WriteLine(line_);
        }
    }

    // The line's loop and the reading of each field's text are inlined
    // into one function: left to itself, the compiler calls them per record
    // once a field's reading grows, which costs more than the texts.
    [[gnu::flatten]] void WriteRecord(const RecordFields& record) override {
        if (rules_.empty()) {
            formatter_.BuildRecordLine(line_, record);
        } else {
            formatter_.BuildRecordLine(line_, RuledFields(record, rules_, forOtherTools_));
        }
        target_.WriteLine(line_);
    }

    void Finish() override { target_.Commit(); }

private:
    LineFormatter formatter_;
    std::vector<ValueRule> rules_;
    bool forOtherTools_;
    TextTarget target_;
    std::string line_;
};

} // namespace

std::vector<ValueRule> LineValueRules(const std::vector<FieldDescriptor>& fields,
                                      const OutputSettings& settings) {
    std::vector<ValueRule> rules;
    for (const FieldDescriptor& field : fields)
        rules.push_back(RuleForField(field.FieldType, field.Length, settings));
    const bool plain = std::all_of(rules.begin(), rules.end(),
                                   [](ValueRule rule) { return rule == ValueRule::Text; });
    if (plain && !IsForOtherTools(settings)) rules.clear();
    return rules;
}

std::unique_ptr<OutputSink> MakeLineSink(const SinkRequest& request) {
    return std::make_unique<LineSink>(request);
}

} // namespace ostrane
