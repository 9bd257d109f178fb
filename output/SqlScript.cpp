#include "output/SqlScript.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "output/Columns.h"
#include "output/OutputSettings.h"
#include "output/Sink.h"
#include "output/TextTarget.h"
#include "output/TypedValue.h"
#include "output/ValueRules.h"
#include "platform/CodePage.h"
#include "platform/NumberFormat.h"
#include "util/Base64.h"
#include "util/ByteWords.h"
#include "util/QzIUtils.h"

namespace ostrane {
namespace {

constexpr std::string_view NullMark = "\\N";
constexpr std::string_view EndMark = "\\.\n";
constexpr std::string_view Replacement = "\xEF\xBF\xBD"; // U+FFFD
constexpr char SqlDecimalPoint = '.';
// PostgreSQL's largest precision of a numeric with one.
constexpr int MaxPrecision = 1000;
// The declaration of a number column of a file target takes this many
// bytes with its comma: room for numeric(1000,1000), the widest it can need.
constexpr std::size_t DeclarationRoom = sizeof "numeric(1000,1000)," - 1;
// A double's plain decimal has at most 309 digits before the point and
// 1074 after it; the shortest one that reads back is far shorter.
constexpr std::size_t PlainDecimalRoom = 400;
constexpr double Int32Lowest = -2147483648.0;
constexpr double Int32Highest = 2147483647.0;
constexpr double Int64Bound = 9223372036854775808.0; // 2^63

// COPY's escape letter of each byte that needs one; NUL, which needs more,
// and all other bytes have none.
constexpr std::array<char, 256> MakeEscapeLetters() {
    std::array<char, 256> letters{};
    letters['\\'] = '\\';
    letters['\t'] = 't';
    letters['\n'] = 'n';
    letters['\r'] = 'r';
    return letters;
}
constexpr std::array<char, 256> EscapeLetters = MakeEscapeLetters();

// Whether COPY's text format writes a byte otherwise (escaped, or NUL as
// U+FFFD).
bool NeedsCopyEscape(char c) {
    return c == 0 || EscapeLetters[static_cast<unsigned char>(c)] != 0;
}

// Marks the bytes of a word that COPY does not take as they are: from 0x80
// up (which may be UTF-8 or not), the escaped ones and NUL.  Every byte up
// to CR is marked, which takes in NUL, TAB, LF and CR at once; the few
// others it marks are looked at again.
std::uint64_t CopyMarks(std::uint64_t word) {
    constexpr unsigned char AfterControls = '\r' + 1;
    return (word | BytesBelow(word, AfterControls) | BytesEqual(word, '\\')) & kByteHighs;
}

bool IsPlainCopyByte(unsigned char c) {
    return c < 0x80 && !NeedsCopyEscape(char(c));
}

// What a character text needs, from one pass over its words.
struct CharacterScan {
    std::size_t Trimmed = 0; // the text's length without trailing blanks
    bool Plain = false;      // ASCII without a byte that COPY reads specially
};

// A text of eight bytes or more is read as words, its rest as its last eight
// bytes, which overlap bytes already read; the loop takes as many rounds
// for every text of a column as wide as its field, which keeps its branches
// predictable.  Trailing blanks are plain, so the plainness of the text is
// that of its trimmed part too.
CharacterScan ScanCharacters(std::string_view text) {
    const std::size_t size = text.size();
    if (size < 8)
        return {WithoutTrailingBlanks(text).size(),
                std::all_of(text.begin(), text.end(),
                            [](char c) { return IsPlainCopyByte(static_cast<unsigned char>(c)); })};
    constexpr std::uint64_t Blanks = ' ' * kByteOnes;
    CharacterScan scan;
    std::uint64_t marks = 0;
    const auto readWord = [&](std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        marks |= CopyMarks(word);
        // Its last byte that is no blank is the highest one set here, and
        // past any that an earlier word holds.  Without a branch (whether a
        // word is all blanks is hard to foresee): a word of blanks gives 0.
        const std::uint64_t nonBlanks = word ^ Blanks;
        const std::size_t end = at + std::size_t(std::bit_width(nonBlanks | 1) + 7) / 8;
        scan.Trimmed = std::max(scan.Trimmed, end & (std::size_t(0) - (nonBlanks != 0)));
    };
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) readWord(at);
    if (at < size) readWord(size - 8);
    scan.Plain = marks == 0;
    return scan;
}

int Digits(std::string_view digits) {
    return digits == "0" ? 0 : int(digits.size());
}

// Whole numbers of up to this many digits lie within 32 bits, where they
// change nothing NumberRange::Needed answers: their values are not noted.
constexpr std::size_t ShortDigits = 9;
// Whole numbers of up to this many digits are exact in 64 bits.
constexpr std::size_t ExactDigits = 18;

class SqlScriptSink final : public OutputSink {
public:
    explicit SqlScriptSink(const SinkRequest& request);
    void WriteRecord(const RecordFields& record) override;
    void Finish() override;
    std::int64_t TextsRepaired() const override { return textsRepaired_; }
    std::vector<std::string> Notices() const override { return notices_; }

private:
    struct Column {
        std::size_t Index = 0;  // the field's position in the table
        std::string Identifier; // the quoted name
        FieldDescriptor Field;
        ColumnType Type = ColumnType::Text;
        DatumRule Rule;
        TextKind Kind = TextKind::Characters; // of the text from its bytes
        // A character text from the bytes is trimmed by SpellCharacters;
        // other rules that change a text from the bytes by ApplyRuleToText.
        bool TrimsInScan = false;
        bool AppliesRule = false;
        // N and F: the declaration follows the values (NumberRange).
        bool FollowsValues = false;
        std::int64_t DeclarationAt = -1; // where a file's declaration starts
        NumberRange Range;
    };

    void AppendIdentifier(std::string& out, const std::string& name);
    void WriteHead(const std::string& table);
    void AppendValue(Column& column, const Datum& datum);
    // Makes the text a field's bytes gave, from `start` on, what
    // AppendValue writes for its value.
    void SpellText(Column& column, std::size_t start);
    void SpellCharacters(const Column& column, std::size_t start);
    void AppendText(std::string_view text);
    std::vector<std::string> NeededTypes();
    std::string AlterStatement(const std::vector<std::string>& needed) const;
    std::string Declaration(const Column& column, std::string_view type) const;

    TextTarget target_;
    bool streamed_;
    std::string table_; // the quoted name
    std::vector<Column> columns_;
    std::string line_;
    std::string scratch_;  // wide texts converted
    std::string repaired_; // texts that were not UTF-8, read as Windows-1252
    std::string moved_;    // a text from the bytes that needs escapes
    std::int64_t textsRepaired_ = 0;
    std::int64_t textsWithNul_ = 0;
    std::vector<std::string> notices_;
};

SqlScriptSink::SqlScriptSink(const SinkRequest& request)
    : target_(request.TargetName, "\n"), streamed_(target_.File().IsStream()) {
    for (const OutputColumn& selected : request.Columns) {
        Column column;
        column.Index = selected.Index;
        AppendIdentifier(column.Identifier, selected.Name);
        column.Field = selected.Field;
        column.Type = ColumnTypeOf(selected.Field);
        column.Rule = DatumRuleOf(selected.Field, request.Settings);
        column.Kind = TextKindOf(selected.Field.FieldType);
        column.TrimsInScan =
            column.Kind == TextKind::Characters && column.Rule.Rule == ValueRule::TrimmedText;
        column.AppliesRule = column.Rule.Rule != ValueRule::Text && !column.TrimsInScan;
        column.FollowsValues = selected.Field.FieldType == 'N' || selected.Field.FieldType == 'F';
        columns_.push_back(std::move(column));
    }
    WriteHead(request.TableName);
}

// Names that are not UTF-8 are read as Windows-1252, like texts; a table
// name is cut to what PostgreSQL keeps, as column names are.
void SqlScriptSink::AppendIdentifier(std::string& out, const std::string& name) {
    if (IsValidUtf8(name)) return AppendSqlIdentifier(out, CutName(name, PostgresNameLimit));
    ++textsRepaired_;
    std::string decoded;
    AppendBytesAsWindows1252(name, decoded);
    AppendSqlIdentifier(out, CutName(decoded, PostgresNameLimit));
}

void SqlScriptSink::WriteHead(const std::string& table) {
    AppendIdentifier(table_, table);
    std::string head = "SET client_encoding = 'UTF8';\nBEGIN;\nCREATE TABLE " + table_ + " (\n";
    std::string names;
    const std::int64_t start = target_.Position();
    for (Column& column : columns_) {
        head += "    " + column.Identifier + " ";
        if (column.FollowsValues && !streamed_)
            column.DeclarationAt = start + std::int64_t(head.size());
        head += Declaration(column, column.FollowsValues && streamed_ ? "numeric"
                                                                      : PostgresType(column.Field));
        head += '\n';
        if (!names.empty()) names += ", ";
        names += column.Identifier;
    }
    head += ");\nCOPY " + table_;
    if (!names.empty()) head += " (" + names + ")";
    head += " FROM STDIN;\n";
    target_.Write(head);
}

// The type, its comma unless the column is the last, and for a number
// column of a file the room to write a wider type over it.
std::string SqlScriptSink::Declaration(const Column& column, std::string_view type) const {
    std::string declaration(type);
    if (&column != &columns_.back()) declaration += ',';
    if (column.DeclarationAt >= 0) declaration.resize(DeclarationRoom, ' ');
    return declaration;
}

// The reading and spelling of every field inlined into one function, which
// spares the calls per field.
[[gnu::flatten]] void SqlScriptSink::WriteRecord(const RecordFields& record) {
    line_.clear();
    for (Column& column : columns_) {
        if (&column != &columns_.front()) line_ += '\t';
        const std::size_t start = line_.size();
        if (record.AppendTextFromBytes(column.Index, line_)) {
            SpellText(column, start);
            continue;
        }
        AppendValue(column, ReadDatum(column.Rule, record.FieldValueOrNil(column.Index), scratch_));
    }
    target_.WriteLine(line_);
}

// The run is as under the C locale: a number's text from its bytes is in
// plain notation (the writers leave exponents to the value), which is the
// shortest that reads back as its value, as AppendPlainDecimal writes it;
// a date's is yyyy-mm-dd.
void SqlScriptSink::SpellText(Column& column, std::size_t start) {
    if (column.AppliesRule) ApplyRuleToText(line_, start, column.Rule.Rule);
    if (column.Kind == TextKind::Characters) return SpellCharacters(column, start);
    if (line_.size() == start) { // no value
        line_ += NullMark;
        return;
    }
    switch (column.Kind) {
    case TextKind::Number:
        if (column.FollowsValues) column.Range.NoteText(std::string_view(line_).substr(start));
        return;
    case TextKind::Logical: line_[start] = line_[start] == '1' ? 't' : 'f'; return;
    case TextKind::Date:
    case TextKind::Characters: return;
    }
}

// A character text is trimmed, where its rule says, in the pass that tells
// whether COPY takes it as it is.
void SqlScriptSink::SpellCharacters(const Column& column, std::size_t start) {
    const CharacterScan scan = ScanCharacters(std::string_view(line_).substr(start));
    if (column.TrimsInScan) line_.resize(start + scan.Trimmed);
    if (line_.size() == start) { // no value, or an empty text
        line_ += NullMark;
        return;
    }
    if (scan.Plain) return;
    const std::string_view text = std::string_view(line_).substr(start);
    if (IsValidUtf8(text) && std::none_of(text.begin(), text.end(), NeedsCopyEscape)) return;
    moved_.assign(text);
    line_.resize(start);
    AppendText(moved_);
}

void SqlScriptSink::AppendValue(Column& column, const Datum& datum) {
    const std::size_t start = line_.size();
    switch (datum.Kind) {
    case DatumKind::Null: line_ += NullMark; return;
    case DatumKind::Integer: AppendInteger(line_, datum.Integer); break;
    case DatumKind::Real: AppendPlainDecimal(line_, datum.Real); break;
    case DatumKind::Currency: AppendCurrency(line_, datum.Integer, SqlDecimalPoint); return;
    case DatumKind::Boolean: line_ += datum.Boolean ? 't' : 'f'; return;
    case DatumKind::Date: AppendIsoDate(line_, datum.Parts); return;
    case DatumKind::DateTime: AppendIsoDateTime(line_, datum.Parts, ' '); return;
    case DatumKind::Time: AppendIsoTime(line_, datum.Parts); return;
    case DatumKind::Text: AppendText(datum.Bytes); return;
    case DatumKind::Binary:
        // A memo text holding NUL goes into its text column as base64, as
        // in JSON.
        if (column.Type == ColumnType::Binary) {
            AppendCopyBytes(line_, datum.Bytes);
        } else {
            AppendBase64(line_, datum.Bytes);
        }
        return;
    }
    if (column.FollowsValues) {
        const double value = datum.Kind == DatumKind::Real ? datum.Real : double(datum.Integer);
        column.Range.Note(value, std::string_view(line_).substr(start));
    }
}

void SqlScriptSink::AppendText(std::string_view text) {
    if (!IsValidUtf8(text)) {
        ++textsRepaired_;
        repaired_.clear();
        AppendBytesAsWindows1252(text, repaired_);
        text = repaired_;
    }
    if (AppendCopyText(line_, text) != 0) ++textsWithNul_;
}

void SqlScriptSink::Finish() {
    target_.Write(EndMark);
    const std::vector<std::string> needed = NeededTypes();
    if (streamed_) target_.Write(AlterStatement(needed));
    target_.Write("COMMIT;\n");
    if (!streamed_) {
        for (std::size_t i = 0; i < columns_.size(); ++i)
            if (columns_[i].FollowsValues)
                target_.Overwrite(columns_[i].DeclarationAt, Declaration(columns_[i], needed[i]));
    }
    target_.Commit();
    if (textsWithNul_ > 0)
        notices_.push_back(std::to_string(textsWithNul_) +
                           (textsWithNul_ == 1 ? " text" : " texts") +
                           " held NUL characters, which PostgreSQL cannot store; each was "
                           "written as U+FFFD");
}

// The type each number column needs (empty for the others), and a notice
// for each that is wider than its field's.
std::vector<std::string> SqlScriptSink::NeededTypes() {
    std::vector<std::string> types;
    for (const Column& column : columns_) {
        std::string& needed = types.emplace_back();
        if (!column.FollowsValues) continue;
        const std::string declared = PostgresType(column.Field);
        needed = column.Range.Needed(column.Type, NumericShapeOf(column.Field));
        if (needed != declared)
            notices_.push_back("column " + column.Identifier + " holds values that " + declared +
                               " cannot: it was created as " + needed);
    }
    return types;
}

// A stream's number columns, declared numeric, get their types after the
// data.
std::string SqlScriptSink::AlterStatement(const std::vector<std::string>& needed) const {
    std::string alter;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (!columns_[i].FollowsValues) continue;
        alter += alter.empty() ? "ALTER TABLE " + table_ + "\n" : ",\n";
        alter += "    ALTER COLUMN " + columns_[i].Identifier + " TYPE " + needed[i];
    }
    return alter.empty() ? alter : alter + ";\n";
}

} // namespace

std::size_t AppendCopyText(std::string& out, std::string_view text) {
    std::size_t replaced = 0;
    std::size_t copied = 0; // bytes before this one are in out
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const char letter = EscapeLetters[c];
        if (letter == 0 && c != 0) continue;
        out.append(text.data() + copied, i - copied);
        copied = i + 1;
        if (c == 0) {
            out += Replacement;
            ++replaced;
        } else {
            out += '\\';
            out += letter;
        }
    }
    out.append(text.data() + copied, text.size() - copied);
    return replaced;
}

void AppendCopyBytes(std::string& out, std::string_view bytes) {
    constexpr char Hex[] = "0123456789abcdef";
    out += "\\\\x";
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        out += Hex[c >> 4];
        out += Hex[c & 0x0F];
    }
}

void AppendPlainDecimal(std::string& out, double value) {
    if (value == 0) value = 0; // no "-0"
    char digits[PlainDecimalRoom];
    const auto written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
    out.append(digits, written.ptr);
}

void NumberRange::Note(double value, std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    const std::size_t point = std::min(text.find('.'), text.size());
    integerDigits_ = std::max(integerDigits_, Digits(text.substr(0, point)));
    if (point < text.size())
        fractionDigits_ = std::max(fractionDigits_, int(text.size() - point - 1));
    NoteValue(value);
}

void NumberRange::NoteText(std::string_view text) {
    // One pass over the common form, [-]digits[.digits]; other texts are
    // read as a double.
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const std::size_t size = text.size();
    const std::size_t first = text.starts_with('-') ? 1 : 0;
    std::size_t i = first;
    while (i < size && isDigit(text[i])) ++i;
    const std::size_t digits = i - first;
    const int integerDigits = digits == 1 && text[first] == '0' ? 0 : int(digits);
    if (i == size && digits > 0 && digits <= ExactDigits) {
        integerDigits_ = std::max(integerDigits_, integerDigits);
        if (digits > ShortDigits) NoteValue(PlainDecimalValue(text));
        return;
    }
    if (i + 1 < size && text[i] == '.' &&
        std::all_of(text.begin() + std::ptrdiff_t(i) + 1, text.end(), isDigit)) {
        integerDigits_ = std::max(integerDigits_, integerDigits);
        fractionDigits_ = std::max(fractionDigits_, int(size - i - 1));
        return; // not whole: Needed asks for no values
    }
    double value = 0;
    std::from_chars(text.data(), text.data() + size, value);
    Note(value, text);
}

void NumberRange::NoteValue(double value) {
    lowest_ = std::min(lowest_, value);
    highest_ = std::max(highest_, value);
}

std::string NumberRange::Needed(ColumnType type, NumericShape shape) const {
    const bool whole = fractionDigits_ == 0;
    if (type == ColumnType::Integer && whole && lowest_ >= Int32Lowest && highest_ <= Int32Highest)
        return "integer";
    if ((type == ColumnType::Integer || type == ColumnType::BigInt) && whole &&
        lowest_ >= -Int64Bound && highest_ < Int64Bound)
        return "bigint";
    const int scale = std::max(shape.Scale, fractionDigits_);
    const int precision = std::max(shape.Precision - shape.Scale, integerDigits_) + scale;
    if (precision > MaxPrecision) return "numeric";
    return PostgresNumeric({precision, scale});
}

std::unique_ptr<OutputSink> MakeSqlScriptSink(const SinkRequest& request) {
    return std::make_unique<SqlScriptSink>(request);
}

} // namespace ostrane
