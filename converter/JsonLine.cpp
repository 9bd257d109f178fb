/*
 * Turns record values into the text of JSON lines. AppendJsonString quotes a text: it copies runs
 * of plain ASCII and well-formed UTF-8 in one piece and escapes the bytes JSON forbids. A text
 * that is not UTF-8 is reread as Windows-1252, and the false result lets callers count it in
 * textsRepaired_. JsonLineBuilder's constructor prepares each selected field once: its index, its
 * quoted key with the separating comma, its value rule and its date form. AppendValue then picks,
 * for each value's kind, the writer for numbers, texts, Base64 bytes or dates.
 */
#include "converter/JsonLine.h"

#include <array>
#include <cmath>

#include "converter/ConvertSettings.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/NumberFormat.h"
#include "platform/Value.h"
#include "util/Base64.h"
#include "util/QzIUtils.h"

namespace ostrane {
namespace {

constexpr std::string_view Null = "null";
constexpr std::string_view True = "true";
constexpr std::string_view False = "false";
constexpr char JsonDecimalPoint = '.';
// Significant digits for AppendGeneralFloat: about what a double (15) and a float (7) keep in
// decimal.
constexpr int DoubleDigits = 15;
constexpr int SingleDigits = 7;

// The ASCII bytes a JSON string holds as they are: all but the control
// characters, '"' and '\'.
constexpr std::array<bool, 128> MakePlainBytes() {
    std::array<bool, 128> plain{};
    // Starting at 0x20 leaves the control bytes 0x00 to 0x1F needing an escape; 0x7F stays plain,
    // since JSON requires escapes only below 0x20.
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
    // The second-byte range is narrowed so that E0 and F0 reject overlong forms, ED rejects
    // surrogates and F4 stops at U+10FFFF; for example ED A0 80 (U+D800) fails because A0 is above
    // 9F.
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
    // Leads 0x80 to 0xC1 and 0xF5 up leave length 0; the available check keeps a sequence cut
    // short at the end of the text from being read past its end.
    if (length == 0 || available < length || p[1] < low || p[1] > high) return 0;
    // The third and fourth bytes only need the continuation pattern 10xxxxxx.
    for (std::size_t i = 2; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
    }
    return length;
}

// Splits into hundreds; the year 2024 gives "20" and "24", and the year 5 gives "00" and "05", so
// "0005".
void AppendFourDigits(std::string& out, int value) {
    char digits[4];
    WriteTwoDigits(digits, unsigned(value / 100));
    WriteTwoDigits(digits + 2, unsigned(value % 100));
    out.append(digits, 4);
}

void AppendTwoDigits(std::string& out, int value) {
    char digits[2];
    WriteTwoDigits(digits, unsigned(value));
    out.append(digits, 2);
}

void AppendDate(std::string& out, const DateParts& parts) {
    AppendFourDigits(out, parts.Year);
    out += '-';
    AppendTwoDigits(out, parts.Month);
    out += '-';
    AppendTwoDigits(out, parts.Day);
}

void AppendTime(std::string& out, const DateParts& parts) {
    AppendTwoDigits(out, parts.Hour);
    out += ':';
    AppendTwoDigits(out, parts.Minute);
    out += ':';
    AppendTwoDigits(out, parts.Second);
}

// NaN and the infinities are written as null.
void AppendNumber(std::string& out, double value, int digits) {
    if (std::isfinite(value)) {
        AppendGeneralFloat(out, value, digits, JsonDecimalPoint);
    } else {
        out += Null; // JSON has no NaN nor infinities
    }
}

} // namespace

// copied marks where the pending run starts: plain bytes and valid UTF-8 only advance i and go out
// in one append. For a"b, the quote at i=1 flushes "a", adds \" and sets copied to 2; the end then
// flushes "b".
bool AppendJsonString(std::string& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // Remembered so that the fallback can drop everything this call appended, the opening quote
    // included, before it starts again.
    const std::size_t start = out.size();
    std::size_t copied = 0; // bytes before this one are in out
    out += '"';
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = bytes[i];
        if (c < PlainBytes.size() && PlainBytes[c]) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (const std::size_t length = Utf8SequenceLength(bytes + i, size - i)) {
                i += length;
                continue;
            }
        }
        // Only a byte from 0x80 up that starts no valid sequence gets here; the retry's own result
        // is dropped, since false already reports the repair.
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
                                 const ConvertSettings& settings) {
    // Index keeps the position in fields even when earlier fields are skipped, so values are still
    // found by their field number.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldDescriptor& field = fields[i];
        if (!IsFieldSelected(field, settings.FieldList)) continue;
        Column column;
        column.Index = i;
        // Every key after the first starts with a comma, so keys and values can be appended in
        // turn: NAME then AGE give "NAME": and ,"AGE": (each name in quotes).
        if (!columns_.empty()) column.Key += ',';
        if (!AppendJsonString(column.Key, field.Name)) ++textsRepaired_;
        column.Key += ':';
        column.Rule = RuleForField(field.FieldType, field.Length, settings);
        // 'D' fields print a date only, 'T' fields of length 6 a time only; the others keep the
        // column's default form.
        if (field.FieldType == 'D') {
            column.Dates = DateForm::Date;
        } else if (field.FieldType == 'T' && field.Length == 6) {
            column.Dates = DateForm::Time; // HHMMSS: a time of day alone
        }
        columns_.push_back(std::move(column));
    }
}

void JsonLineBuilder::AppendValue(std::string& line, const Column& column,
                                  const Value* value) const {
    // A field with no value at all is written as null.
    if (value == nullptr) {
        line += Null;
        return;
    }
    switch (value->Kind()) {
    case ValueKind::Empty:
    case ValueKind::Null: line += Null; return;
    case ValueKind::SmallInt:
    case ValueKind::Integer:
    case ValueKind::Byte: AppendInteger(line, value->IntegerPayload()); return;
    case ValueKind::Single: AppendNumber(line, value->SinglePayload(), SingleDigits); return;
    case ValueKind::Double: AppendNumber(line, value->DoublePayload(), DoubleDigits); return;
    case ValueKind::Currency:
        AppendCurrency(line, value->CurrencyUnits(), JsonDecimalPoint);
        return;
    case ValueKind::DateTime: AppendDateTime(line, column.Dates, value->DoublePayload()); return;
    case ValueKind::Boolean: line += value->BooleanPayload() ? True : False; return;
    case ValueKind::WideText:
        // Wide text is converted into scratch_, a buffer reused across calls, so it gets the same
        // trimming and null rules as byte text.
        Utf16ToAnsi(value->WidePayload(), scratch_);
        AppendText(line, column, scratch_);
        return;
    case ValueKind::ByteText:
        // The column's rule decides whether byte text is binary and goes out as Base64.
        if (IsBinaryValue(column.Rule, *value)) {
            AppendBinary(line, value->TextPayload());
        } else {
            AppendText(line, column, value->TextPayload());
        }
        return;
    }
}

void JsonLineBuilder::AppendText(std::string& line, const Column& column,
                                 std::string_view text) const {
    // Trimming first makes an all-blank value empty, so it is written as null.
    if (column.Rule == ValueRule::TrimmedText) text = WithoutTrailingBlanks(text);
    if (text.empty()) {
        line += Null;
    } else if (!AppendJsonString(line, text)) {
        ++textsRepaired_;
    }
}

// Empty bytes give null; any others give Base64 in quotes.
void JsonLineBuilder::AppendBinary(std::string& line, std::string_view bytes) {
    if (bytes.empty()) {
        line += Null;
        return;
    }
    line += '"';
    AppendBase64(line, bytes);
    line += '"';
}

// Outside years 1..9999 a date-time is no date: null.
void JsonLineBuilder::AppendDateTime(std::string& line, DateForm form, double value) {
    DateParts parts;
    if (!DecodeDateTimeToSeconds(value, parts)) {
        line += Null;
        return;
    }
    line += '"';
    // The three forms give "2024-01-31", "13:05:09" or "2024-01-31T13:05:09".
    if (form != DateForm::Time) AppendDate(line, parts);
    if (form == DateForm::DateTime) line += 'T';
    if (form != DateForm::Date) AppendTime(line, parts);
    line += '"';
}

} // namespace ostrane
