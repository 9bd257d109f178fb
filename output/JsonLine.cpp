#include "output/JsonLine.h"

#include <array>
#include <cmath>
#include <cstring>

#include "output/OutputSettings.h"
#include "output/Sink.h"
#include "output/TextTarget.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/NumberFormat.h"
#include "platform/Value.h"
#include "util/Base64.h"
#include "util/ByteWords.h"
#include "util/QzIUtils.h"

namespace ostrane {
namespace {

constexpr std::string_view Null = "null";
constexpr std::string_view True = "true";
constexpr std::string_view False = "false";
constexpr char JsonDecimalPoint = '.';

// The ASCII bytes a JSON string holds as they are: all but the control
// characters, '"' and '\'.
constexpr std::array<bool, 128> MakePlainBytes() {
    std::array<bool, 128> plain{};
    for (std::size_t c = 0x20; c < plain.size(); ++c) plain[c] = true;
    plain['"'] = plain['\\'] = false;
    return plain;
}
constexpr std::array<bool, 128> PlainBytes = MakePlainBytes();

struct ShortEscape {
    char Byte;
    char Letter;
};
constexpr ShortEscape ShortEscapes[] = {{'"', '"'},  {'\\', '\\'}, {'\b', 'b'}, {'\f', 'f'},
                                        {'\n', 'n'}, {'\r', 'r'},  {'\t', 't'}};

// The escape of an ASCII byte that is not plain: \n and the like, else \u00XX.
void AppendEscape(std::string& out, unsigned char c) {
    for (const ShortEscape& escape : ShortEscapes) {
        if (escape.Byte == static_cast<char>(c)) {
            out += '\\';
            out += escape.Letter;
            return;
        }
    }
    constexpr char Hex[] = "0123456789abcdef";
    out += "\\u00";
    out += Hex[c >> 4];
    out += Hex[c & 0x0F];
}

// The length of the well-formed UTF-8 sequence that starts at p with a byte
// from 0x80 up (no overlong forms, no surrogates, nothing above U+10FFFF);
// 0 when there is none.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t available) {
    const unsigned char lead = p[0];
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0 || available < length || p[1] < low || p[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
    }
    return length;
}

// Whether eight bytes are all plain ASCII: none from 0x80 up, none below
// 0x20 and neither '"' nor '\'.
bool IsPlainWord(std::uint64_t word) {
    return ((word | BytesBelow(word, 0x20) | BytesEqual(word, '"') | BytesEqual(word, '\\')) &
            kByteHighs) == 0;
}

// The length of the start of the text that a JSON string holds as it is:
// plain ASCII and well-formed UTF-8, up to the first byte to escape or the
// first that is not UTF-8.
std::size_t JsonReadyLength(const unsigned char* bytes, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        for (std::uint64_t word;
             i + 8 <= size && (std::memcpy(&word, bytes + i, 8), IsPlainWord(word));)
            i += 8;
        if (i == size) break;
        // Fewer than eight bytes left of a long text: they are the end of
        // its last eight, which overlap bytes already passed.
        std::uint64_t last = 0;
        if (size >= 8 && i + 8 > size &&
            (std::memcpy(&last, bytes + size - 8, 8), IsPlainWord(last))) {
            i = size;
            break;
        }
        const unsigned char c = bytes[i];
        if (c < PlainBytes.size() && PlainBytes[c]) {
            ++i;
        } else if (const std::size_t length =
                       c >= 0x80 ? Utf8SequenceLength(bytes + i, size - i) : 0) {
            i += length;
        } else {
            break;
        }
    }
    return i;
}

// Whether the last `length` bytes of line, fewer than eight, are plain
// ASCII: one word read from the line's end, the bytes before the text
// shifted out and plain ones shifted in.
bool IsShortPlainText(const std::string& line, std::size_t length) {
    if (length == 0 || length >= 8 || line.size() < 8) return false;
    constexpr std::uint64_t kPlainBytes = 0x6161616161616161ull; // "aaaaaaaa"
    std::uint64_t word;
    std::memcpy(&word, line.data() + line.size() - 8, sizeof word);
    const unsigned shift = 8 * unsigned(8 - length);
    return IsPlainWord(word >> shift | kPlainBytes << (64 - shift));
}

} // namespace

bool AppendJsonString(std::string& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const std::size_t start = out.size();
    std::size_t copied = 0; // bytes before this one are in out
    out += '"';
    for (std::size_t i = 0; i < size;) {
        i += JsonReadyLength(bytes + i, size - i);
        if (i == size) break;
        const unsigned char c = bytes[i];
        if (c >= 0x80) {
            // Not UTF-8: the whole text is read byte by byte instead, which
            // loses nothing and gives UTF-8.
            out.resize(start);
            std::string decoded;
            AppendBytesAsWindows1252(text, decoded);
            AppendJsonString(out, decoded);
            return false;
        }
        out.append(text.data() + copied, i - copied);
        AppendEscape(out, c);
        copied = ++i;
    }
    out.append(text.data() + copied, size - copied);
    out += '"';
    return true;
}

JsonLineBuilder::JsonLineBuilder(const std::vector<FieldDescriptor>& fields,
                                 const OutputSettings& settings)
    : JsonLineBuilder(SelectColumns(fields, settings).Columns, settings) {}

JsonLineBuilder::JsonLineBuilder(const std::vector<OutputColumn>& columns,
                                 const OutputSettings& settings) {
    for (const OutputColumn& selected : columns) {
        const FieldDescriptor& field = selected.Field;
        Column column;
        column.Index = selected.Index;
        if (!columns_.empty()) column.Key += ',';
        if (!AppendJsonString(column.Key, selected.Name)) ++textsRepaired_;
        column.Key += ':';
        column.Rule = DatumRuleOf(field, settings);
        column.Kind = TextKindOf(field.FieldType);
        column.Quoted = column.Kind == TextKind::Characters || column.Kind == TextKind::Date;
        column.Trimmed = column.Rule.Rule == ValueRule::TrimmedText;
        column.KeyAndQuote = column.Key + (column.Quoted ? "\"" : "");
        columns_.push_back(std::move(column));
    }
}

void JsonLineBuilder::AppendValue(std::string& line, const Column& column,
                                  const Value* value) const {
    const Datum datum = ReadDatum(column.Rule, value, scratch_);
    switch (datum.Kind) {
    case DatumKind::Null: line += Null; return;
    case DatumKind::Integer: AppendInteger(line, datum.Integer); return;
    case DatumKind::Real:
        AppendGeneralFloat(line, datum.Real, datum.RealDigits, JsonDecimalPoint);
        return;
    case DatumKind::Currency: AppendCurrency(line, datum.Integer, JsonDecimalPoint); return;
    case DatumKind::Boolean: line += datum.Boolean ? True : False; return;
    case DatumKind::Date:
    case DatumKind::DateTime:
    case DatumKind::Time: AppendDate(line, datum); return;
    case DatumKind::Text:
        if (!AppendJsonString(line, datum.Bytes)) ++textsRepaired_;
        return;
    case DatumKind::Binary:
        line += '"';
        AppendBase64(line, datum.Bytes);
        line += '"';
        return;
    }
}

void JsonLineBuilder::SpellText(std::string& line, std::size_t start, const Column& column) const {
    if (line.size() == start) { // no value, or an empty text
        line.resize(start - (column.Quoted ? 1 : 0));
        line += Null;
        return;
    }
    switch (column.Kind) {
    case TextKind::Number: return; // the general format is a JSON number
    case TextKind::Logical: {
        const bool truth = line[start] == '1';
        line.resize(start);
        line += truth ? True : False;
        return;
    }
    case TextKind::Date: line += '"'; return; // yyyy-mm-dd under the C locale
    case TextKind::Characters: break;
    }
    const auto* text = reinterpret_cast<const unsigned char*>(line.data() + start);
    const std::size_t length = line.size() - start;
    if (IsShortPlainText(line, length) || JsonReadyLength(text, length) == length) {
        line += '"';
        return;
    }
    scratch_.assign(line, start);
    line.resize(start - 1);
    if (!AppendJsonString(line, scratch_)) ++textsRepaired_;
}

void JsonLineBuilder::AppendDate(std::string& line, const Datum& datum) {
    line += '"';
    switch (datum.Kind) {
    case DatumKind::Date: AppendIsoDate(line, datum.Parts); break;
    case DatumKind::Time: AppendIsoTime(line, datum.Parts); break;
    default: AppendIsoDateTime(line, datum.Parts, 'T'); break;
    }
    line += '"';
}

namespace {

class JsonSink final : public OutputSink {
public:
    explicit JsonSink(const SinkRequest& request)
        : builder_(request.Columns, request.Settings), target_(request.TargetName, "\n") {}

    void WriteRecord(const RecordFields& record) override {
        builder_.BuildRecordLine(line_, record);
        target_.WriteLine(line_);
    }
    void Finish() override { target_.Commit(); }
    std::int64_t TextsRepaired() const override { return builder_.TextsRepaired(); }

private:
    JsonLineBuilder builder_;
    TextTarget target_;
    std::string line_;
};

} // namespace

std::unique_ptr<OutputSink> MakeJsonSink(const SinkRequest& request) {
    return std::make_unique<JsonSink>(request);
}

} // namespace ostrane
