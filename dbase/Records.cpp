// TDBF: positioning on records, loading them and decoding every field by its
// type character.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "dbase/ByteOrder.h"
#include "dbase/QzDBF.h"
#include "dbase/RecordDecoder.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/NumberFormat.h"
#include "platform/NumberScan.h"
#include "platform/TextToValue.h"
#include "util/QzIUtils.h"

namespace ostrane {

namespace {

constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::int64_t kDayOfEpoch = 693594; // 1899-12-30 counted from 0001-01-01 = 1
constexpr std::int64_t kJulianDayOfDayZero = 1721425;

std::string_view FieldText(const FieldSlot& slot, const std::uint8_t* bytes) {
    return {reinterpret_cast<const char*>(bytes), slot.Length};
}

// `count` characters from `pos`, fewer (or none) when the text is shorter.
std::string_view Part(std::string_view text, std::size_t pos, std::size_t count) {
    return pos < text.size() ? text.substr(pos, count) : std::string_view{};
}

void SetCellKind(RecordDecoder& d, TAlignment alignment, TQzICellType cellType) {
    d.Alignment = alignment;
    d.CellType = cellType;
}

// A date-time from a day number (0001-01-01 = 1) and milliseconds of the day;
// the time of day keeps its sign away from the epoch.
double DateTimeFromDayAndMs(std::int64_t day, std::int64_t ms) {
    const std::int64_t p = (day - kDayOfEpoch) * kMsPerDay;
    return double(p >= 0 ? p + ms : p - ms) / double(kMsPerDay);
}

// HHMMSS as a time of day on day zero.
bool ParseTimeOfDay(std::string_view text, double& value) {
    std::int32_t hour = 0, minute = 0, second = 0;
    if (!TryStrToInt(Part(text, 0, 2), hour) || !TryStrToInt(Part(text, 2, 2), minute) ||
        !TryStrToInt(Part(text, 4, 2), second))
        return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    value = DateTimeFromDayAndMs(kDayOfEpoch, ((hour * 60 + minute) * 60 + second) * 1000LL);
    return true;
}

// ---------------------------------------------------------------------------
// Dates of D fields

// The first eight bytes of text as the numbers 0..9, one per byte of the
// word (the first lowest), when all eight are ASCII digits.
bool EightDigits(std::string_view text, std::uint64_t& digits) {
    static_assert(std::endian::native == std::endian::little);
    if (text.size() < 8) return false;
    std::uint64_t word;
    std::memcpy(&word, text.data(), sizeof word);
    if (scan::NonDigitBytes(word) != 0) return false;
    digits = word - 0x3030303030303030ull; // '0' from each
    return true;
}

int Digit(std::uint64_t digits, int i) {
    return static_cast<int>((digits >> (8 * i)) & 0xFF);
}

struct FieldDateParts {
    int Year = 0, Month = 0, Day = 0;
};

// YYYYMMDD from the digits that EightDigits gives.
FieldDateParts DatePartsOf(std::uint64_t g) {
    return {Digit(g, 0) * 1000 + Digit(g, 1) * 100 + Digit(g, 2) * 10 + Digit(g, 3),
            Digit(g, 4) * 10 + Digit(g, 5), Digit(g, 6) * 10 + Digit(g, 7)};
}

// Whether the parts make a date a D field holds: after the year 1000, a day
// the calendar has.
bool IsFieldDate(const FieldDateParts& date) {
    return date.Year > 1000 && date.Month >= 1 && date.Month <= 12 && date.Day >= 1 &&
           date.Day <= DaysInMonth(date.Year, date.Month);
}

// ---------------------------------------------------------------------------
// Decoders, one per row of the type table

std::string_view TableText(RecordDecoder& d, const FieldSlot& slot, std::string_view text) {
    return d.TableText(text, slot.BinaryFlagged);
}

void SetTableText(RecordDecoder& d, const FieldSlot& slot, std::string_view text) {
    d.Cell->SetText(TableText(d, slot, text));
}

void DecodeCharacter(RecordDecoder& d, const FieldSlot& slot, const std::uint8_t* bytes) {
    SetTableText(d, slot, FieldText(slot, bytes));
    SetCellKind(d, taLeftJustify, ictString);
}

// Visual FoxPro varbinary (Q): the bytes as stored.
void DecodeBytes(RecordDecoder& d, const FieldSlot& slot, const std::uint8_t* bytes) {
    d.Cell->SetText(FieldText(slot, bytes));
    SetCellKind(d, taLeftJustify, ictString);
}

void DecodeDate(RecordDecoder& d, const FieldSlot& slot, const std::uint8_t* bytes) {
    double value = 0;
    if (ParseFieldDate(FieldText(slot, bytes), value))
        d.Cell->SetDateTime(value);
    else
        d.Cell->SetNull();
    SetCellKind(d, taLeftJustify, ictDateTime);
}

// Length 6: HHMMSS, Null when its first character is a blank.  Otherwise a
// Julian day number and the milliseconds of the day, both 32-bit
// little-endian; binary bytes have no blank marker, so a day number whose
// low byte happens to be 0x20 is still a date.
void DecodeTime(RecordDecoder& d, const FieldSlot& slot, const std::uint8_t* bytes) {
    SetCellKind(d, taLeftJustify, ictDateTime);
    if (slot.Length == 6) {
        double value = 0;
        if (bytes[0] != ' ' && ParseTimeOfDay(FieldText(slot, bytes), value))
            d.Cell->SetDateTime(value);
        else
            d.Cell->SetNull();
        return;
    }
    const std::int64_t julian = std::int32_t(bytes::Le32(bytes));
    const std::int64_t ms = std::int32_t(bytes::Le32(bytes + 4));
    d.Cell->SetDateTime(DateTimeFromDayAndMs(julian - kJulianDayOfDayZero, ms));
}

// A big-endian double counting milliseconds from the day before 0001-01-01.
void DecodeTimestamp(RecordDecoder& d, const FieldSlot&, const std::uint8_t* bytes) {
    SetCellKind(d, taLeftJustify, ictDateTime);
    const double raw = bytes::DoubleFromBits(bytes::Be64(bytes));
    // Beyond this the day number would not fit the arithmetic: no date at all.
    if (!(std::fabs(raw) < 9.0e18)) {
        d.Cell->SetNull();
        return;
    }
    const auto ms = static_cast<std::int64_t>(std::nearbyint(raw));
    std::int64_t day = ms / kMsPerDay;
    std::int64_t time = ms % kMsPerDay;
    if (time < 0) time += kMsPerDay, --day;
    d.Cell->SetDateTime(DateTimeFromDayAndMs(day, time));
}

// nearbyint, whose library call a whole number (the usual content of a
// field without decimals) does not need.
double WholeNumber(double value) {
    return value == std::trunc(value) ? value : std::nearbyint(value);
}

// What dBase writes into a numeric field too narrow for its value: asterisks
// (and blanks), which hold no number at all.
bool IsOverflowMark(std::string_view text) {
    return text.find('*') != std::string_view::npos &&
           text.find_first_not_of("* ") == std::string_view::npos;
}

// Writers under comma locales store "68,500": a text that is, blanks
// aside, digits (after an optional sign) with one "," and no "." uses the
// "," as its decimal separator.
bool HasDecimalComma(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    std::size_t digits = 0;
    for (std::size_t i = first; i <= last; ++i) {
        const char c = text[i];
        const bool sign = i == first && (c == '-' || c == '+');
        if (c >= '0' && c <= '9')
            ++digits;
        else if (!sign && i != comma)
            return false;
    }
    return digits > 0;
}

// The number of a text with a decimal comma, read with a point instead.
double ValueWithDecimalComma(std::string_view text) {
    std::array<char, 256> copy{};
    const std::size_t length = std::min(text.size(), copy.size());
    std::copy_n(text.begin(), length, copy.begin());
    std::replace(copy.begin(), copy.begin() + std::ptrdiff_t(length), ',', '.');
    return ValPrefix(std::string_view(copy.data(), length));
}

// The value of an N or F field's text; false when it holds none.
bool NumericFieldValue(std::string_view text, std::uint8_t decimals, double& result) {
    const double value = HasDecimalComma(text) ? ValueWithDecimalComma(text) : ValPrefix(text);
    if (value == 0 && IsOverflowMark(text)) return false;
    result = decimals == 0 ? WholeNumber(value) : value;
    return true;
}

void DecodeNumeric(RecordDecoder& d, const FieldSlot& slot, const std::uint8_t* bytes) {
    double value = 0;
    if (!NumericFieldValue(FieldText(slot, bytes), slot.Decimals, value)) {
        d.Cell->SetNull();
        return SetCellKind(d, taLeftJustify, ictEmpty);
    }
    d.Cell->SetDouble(value);
    SetCellKind(d, taRightJustify, ictDecimal);
}

void DecodeDouble(RecordDecoder& d, const FieldSlot&, const std::uint8_t* bytes) {
    d.Cell->SetDouble(bytes::DoubleFromBits(bytes::Le64(bytes)));
    SetCellKind(d, taRightJustify, ictDecimal);
}

// A big-endian double, negated.  The dBase 7 family stores it so that its
// bytes sort like its values: a set top bit marks a positive value (flip the
// bit back, the same as the negation), a clear one a negative value (all bits
// inverted).
void DecodeBigEndianDouble(RecordDecoder& d, const FieldSlot&, const std::uint8_t* bytes) {
    constexpr std::uint64_t kTopBit = 1ULL << 63;
    const std::uint64_t stored = bytes::Be64(bytes);
    const bool sortOrder = d.Dbase7Family && (stored & kTopBit) == 0;
    d.Cell->SetDouble(sortOrder ? bytes::DoubleFromBits(~stored) : -bytes::DoubleFromBits(stored));
    SetCellKind(d, taRightJustify, ictDecimal);
}

void DecodeCurrency(RecordDecoder& d, const FieldSlot&, const std::uint8_t* bytes) {
    d.Cell->SetCurrencyUnits(std::int64_t(bytes::Le64(bytes)));
    SetCellKind(d, taRightJustify, ictDecimal);
}

// The truth of a logical field's letter: 1 true, 0 false, -1 none (dBase
// writes "?" for a value not initialised).
constexpr std::array<std::int8_t, 256> MakeLogicalLetters() {
    std::array<std::int8_t, 256> letters{};
    for (auto& letter : letters) letter = -1;
    for (unsigned char c : {'T', 't', 'Y', 'y'}) letters[c] = 1;
    for (unsigned char c : {'F', 'f', 'N', 'n'}) letters[c] = 0;
    return letters;
}

constexpr std::array<std::int8_t, 256> kLogicalLetters = MakeLogicalLetters();

void DecodeLogical(RecordDecoder& d, const FieldSlot&, const std::uint8_t* bytes) {
    const std::int8_t truth = kLogicalLetters[bytes[0]];
    if (truth < 0) {
        d.Cell->SetNull();
        return SetCellKind(d, taLeftJustify, ictEmpty);
    }
    d.Cell->SetBoolean(truth == 1);
    SetCellKind(d, taLeftJustify, ictBoolean);
}

void DecodeInteger(RecordDecoder& d, const FieldSlot&, const std::uint8_t* bytes) {
    d.Cell->SetInteger(std::int32_t(bytes::Le32(bytes)));
    SetCellKind(d, taRightJustify, ictInteger);
}

// I and +: little-endian, but big-endian with the top bit inverted in the
// dBase 7 family (four zero bytes still give 0).
void DecodeAutoIncrement(RecordDecoder& d, const FieldSlot& slot, const std::uint8_t* bytes) {
    if (!d.Dbase7Family || bytes::Le32(bytes) == 0) return DecodeInteger(d, slot, bytes);
    d.Cell->SetInteger(std::int32_t(bytes::Be32(bytes) ^ 0x80000000u));
    SetCellKind(d, taRightJustify, ictInteger);
}

void DecodeShortInteger(RecordDecoder& d, const FieldSlot&, const std::uint8_t* bytes) {
    d.Cell->SetInteger(bytes::Le16(bytes));
    SetCellKind(d, taRightJustify, ictInteger);
}

// A block number stored as text: read as TryStrToInt reads it, and beyond
// the signed range as the unsigned 32-bit number it is (blanks, then
// digits); 0, no block, for anything else.
std::int64_t TextBlockNumber(std::string_view text) {
    std::int32_t block = 0;
    if (TryStrToInt(text, block)) return block;
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0;
    std::uint32_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data() + first, end, value);
    return error == std::errc() && stop == end ? value : 0;
}

// Unsigned 32-bit, in binary or as text.
std::int64_t MemoBlockNumber(RecordDecoder& d, const FieldSlot& slot, const std::uint8_t* bytes) {
    if (d.BinaryBlockNumbers) return bytes::Le32(bytes);
    return TextBlockNumber(FieldText(slot, bytes));
}

// The block number itself (without ipiBLOB): an integer value while it
// fits one, beyond that a number.
void SetBlockNumber(Value& cell, std::int64_t block) {
    if (block <= std::numeric_limits<std::int32_t>::max())
        cell.SetInteger(std::int32_t(block));
    else
        cell.SetDouble(double(block));
}

// Re-encodes a memo text where it lies: a conversion that changes more than
// the length is swapped in, so that the stored and the converted text are
// held together only while converting.
void ConvertMemoText(RecordDecoder& d, const FieldSlot& slot, std::string& memo) {
    const std::string_view converted = TableText(d, slot, memo);
    if (converted.data() == memo.data()) {
        memo.resize(converted.size()); // as stored, or cut at a NUL
    } else if (converted.data() == d.Scratch.data()) {
        memo.swap(d.Scratch);
        d.ReleaseLargeScratch();
    } else {
        memo.clear(); // a code page this system cannot decode
    }
}

// B G M P Q W: the memo text, or the block number without ipiBLOB.  The
// text is read straight into the field's value.
void DecodeMemo(RecordDecoder& d, const FieldSlot& slot, const std::uint8_t* bytes) {
    const std::int64_t block = MemoBlockNumber(d, slot, bytes);
    if ((d.Owner.ParseItems & ParseItemBit(ipiBLOB)) == 0) {
        SetBlockNumber(*d.Cell, block);
        return SetCellKind(d, taLeftJustify, ictInteger);
    }
    std::string& memo = d.Cell->TextToFill();
    d.Owner.ReadMemo(block, memo);
    // Writers pad a memo text with NULs, which are no part of it; one that
    // holds a NUL before them is binary (a picture kept in an M field):
    // kept whole, never re-encoded nor cut.
    if (slot.Type == 'M') {
        const std::size_t end = memo.find_last_not_of('\0') + 1;
        if (memo.find('\0') >= end) {
            memo.resize(end);
            ConvertMemoText(d, slot, memo);
        }
    }
    SetCellKind(d, taLeftJustify, ictMemo);
}

void DecodeNullFlags(RecordDecoder& d, const FieldSlot&, const std::uint8_t*) {
    d.Cell->SetNull();
    SetCellKind(d, taLeftJustify, ictEmpty);
}

// ---------------------------------------------------------------------------
// Text writers: a field's text from its bytes, for the fields that are
// written and not otherwise read.  Each gives what decoding the field and
// writing its value's text would.

// Any type: the value alone gives the text.
bool WriteDecodedText(RecordDecoder&, const FieldSlot&, const std::uint8_t*, std::string&) {
    return false;
}

bool WriteCharacterText(RecordDecoder& d, const FieldSlot& slot, const std::uint8_t* bytes,
                        std::string& out) {
    const std::string_view text = FieldText(slot, bytes);
    if (!IsBlank(text)) out += TableText(d, slot, text);
    return true;
}

// The same without the text's trailing blanks, which are never copied.
bool WriteTrimmedCharacterText(RecordDecoder& d, const FieldSlot& slot, const std::uint8_t* bytes,
                               std::string& out) {
    const std::string_view text = FieldText(slot, bytes);
    if (!IsBlank(text)) out += WithoutTrailingBlanks(TableText(d, slot, text));
    return true;
}

// Any type: its writer's text without trailing blanks.
bool WriteThenTrim(RecordDecoder& d, const FieldSlot& slot, const std::uint8_t* bytes,
                   std::string& out) {
    const std::size_t start = out.size();
    if (!slot.Write(d, slot, bytes, out)) return false;
    out.resize(start + WithoutTrailingBlanks(std::string_view(out).substr(start)).size());
    return true;
}

// Plain decimals from their digits; other texts (exponents, decimal commas,
// overflow marks) through the value.
bool WriteNumericText(RecordDecoder&, const FieldSlot& slot, const std::uint8_t* bytes,
                      std::string& out) {
    return TryAppendNumericFieldText(FieldText(slot, bytes), slot.Decimals, out);
}

bool WriteDateText(RecordDecoder&, const FieldSlot& slot, const std::uint8_t* bytes,
                   std::string& out) {
    const std::string_view text = FieldText(slot, bytes);
    std::uint64_t g = 0;
    if (!EightDigits(text, g)) return false;
    const FieldDateParts date = DatePartsOf(g);
    // Eight digits that are no date give no value.
    if (IsFieldDate(date)) AppendDateDigits(out, text.data(), CurrentFormatSettings());
    return true;
}

// Length 1 or more: a blank or NUL first byte is no letter, as for the
// blank test; other letters say the truth or nothing.
bool WriteLogicalText(RecordDecoder&, const FieldSlot&, const std::uint8_t* bytes,
                      std::string& out) {
    const std::int8_t truth = kLogicalLetters[bytes[0]];
    if (truth >= 0) out += truth == 1 ? '1' : '0';
    return true;
}

struct TypeRule {
    FieldDecoder Decode = DecodeCharacter;
    BlankRule Blank = BlankRule::Text;
    bool ZeroIsNull = false;
    FieldTextWriter Write = WriteCharacterText;
};

constexpr bool IsMemoType(char type) {
    return type == 'B' || type == 'G' || type == 'M' || type == 'P' || type == 'Q' || type == 'W';
}

// Decoding by type character; every character not named falls to C.  Fields
// stored as binary numbers have no text blank test: all blanks still mean a
// blanked record, and all zeros mean no value only where zero is no date.
constexpr std::array<TypeRule, 256> MakeTypeRules() {
    std::array<TypeRule, 256> rules{};
    auto set = [&rules](char type, FieldDecoder decode, BlankRule blank = BlankRule::Text,
                        bool zeroIsNull = false) {
        rules[static_cast<unsigned char>(type)] = {decode, blank, zeroIsNull, WriteDecodedText};
    };
    auto setText = [&rules](char type, FieldDecoder decode, FieldTextWriter write) {
        rules[static_cast<unsigned char>(type)] = {decode, BlankRule::Text, false, write};
    };
    setText('D', DecodeDate, WriteDateText);
    set('T', DecodeTime);
    set('@', DecodeTimestamp, BlankRule::Binary, true);
    setText('F', DecodeNumeric, WriteNumericText);
    setText('N', DecodeNumeric, WriteNumericText);
    set('O', DecodeBigEndianDouble, BlankRule::Binary, true);
    set('8', DecodeDouble, BlankRule::Binary);
    set('Y', DecodeCurrency, BlankRule::Binary);
    setText('L', DecodeLogical, WriteLogicalText);
    set('+', DecodeAutoIncrement, BlankRule::None);
    set('I', DecodeAutoIncrement, BlankRule::None);
    set('4', DecodeInteger, BlankRule::None);
    set('2', DecodeShortInteger, BlankRule::None);
    for (char memo : {'B', 'G', 'M', 'P', 'Q', 'W'}) set(memo, DecodeMemo);
    set('0', DecodeNullFlags);
    return rules;
}

constexpr std::array<TypeRule, 256> kTypeRules = MakeTypeRules();

TypeRule RuleFor(const TDBFField& field, std::uint8_t signature, bool binaryBlockNumbers) {
    const bool visualFoxPro = IsVisualFoxProFamily(signature);
    // Visual FoxPro keeps doubles in B fields of 8 bytes.
    if (field.FieldType == 'B' && field.Length == 8 && visualFoxPro)
        return kTypeRules[static_cast<unsigned char>('8')];
    // Visual FoxPro varbinary and varchar live in the record.
    if (field.FieldType == 'Q' && visualFoxPro)
        return {DecodeBytes, BlankRule::Binary, false, WriteDecodedText};
    TypeRule rule = kTypeRules[static_cast<unsigned char>(field.FieldType)];
    // A date-time of two binary 32-bit numbers.
    if (field.FieldType == 'T' && field.Length == 8)
        rule.Blank = BlankRule::Binary, rule.ZeroIsNull = true;
    // A binary block number (block 0 is no memo text).
    if (IsMemoType(field.FieldType) && binaryBlockNumbers && field.Length == 4)
        rule.Blank = BlankRule::Binary;
    // The writers read a field's first byte without the blank test, which
    // an empty field passes.
    if (field.Length == 0) rule.Write = WriteDecodedText;
    return rule;
}

bool AllBytesAre(std::string_view text, char byte) {
    return text.find_first_not_of(byte) == std::string_view::npos;
}

// Whether a field of this plan holds no value, before its type decodes it.
bool HoldsNoValue(const FieldSlot& slot, std::string_view text) {
    switch (slot.Blank) {
    case BlankRule::Text: return IsBlank(text);
    case BlankRule::Binary:
        return AllBytesAre(text, ' ') || (slot.ZeroIsNull && AllBytesAre(text, '\0'));
    case BlankRule::None: return false;
    }
    return false;
}

bool FlagBit(const std::uint8_t* flags, std::int16_t bit) {
    return bit >= 0 && (flags[bit / 8] >> (bit % 8) & 1) != 0;
}

} // namespace

void AppendNumericFieldTextGeneral(std::string_view text, std::uint8_t decimals, std::string& out) {
    // A blank field holds no value.
    double value = 0;
    if (!IsBlank(text) && NumericFieldValue(text, decimals, value))
        Value::FromDouble(value).AppendText(out);
}

bool TryAppendNumericFieldText(std::string_view text, std::uint8_t decimals, std::string& out) {
    return TryAppendPlainDecimal(out, text, decimals == 0,
                                 CurrentFormatSettings().DecimalSeparator) ||
           IsBlank(text); // a blank field holds no value
}

void AppendNumericFieldText(std::string_view text, std::uint8_t decimals, std::string& out) {
    // The plain route leaves a text with a comma after its number (a
    // decimal comma, perhaps) to the general one.
    if (!TryAppendNumericFieldText(text, decimals, out))
        AppendNumericFieldTextGeneral(text, decimals, out);
}

bool ParseFieldDateGeneral(std::string_view text, double& value) {
    std::int32_t year = 0, month = 0, day = 0;
    if (!TryStrToInt(Part(text, 0, 4), year) || year <= 1000) return false;
    if (!TryStrToInt(Part(text, 4, 2), month) || !TryStrToInt(Part(text, 6, 2), day)) return false;
    return TryEncodeDate(year, month, day, value);
}

bool ParseFieldDate(std::string_view text, double& value) {
    // Eight digits, as nearly every stored date is: the parts are those
    // digits, as the reading by parts finds them.
    std::uint64_t g = 0;
    if (!EightDigits(text, g)) return ParseFieldDateGeneral(text, value);
    const FieldDateParts date = DatePartsOf(g);
    return date.Year > 1000 && TryEncodeDate(date.Year, date.Month, date.Day, value);
}

TextKind TextKindOf(char fieldType) {
    switch (fieldType) {
    case 'N':
    case 'F': return TextKind::Number;
    case 'D': return TextKind::Date;
    case 'L': return TextKind::Logical;
    default: return TextKind::Characters;
    }
}

// ---------------------------------------------------------------------------
// The record loop's state

RecordDecoder::RecordDecoder(TDBF& owner, const TQzDBFTable& table, std::uint16_t recordLength)
    : Owner(owner), Conversion(owner.conversion_), header_(table.Header),
      cells_(table.Fields.size()) {
    header_.RecordLength = recordLength;
    Dbase7Family = Is48ByteKind(owner.DBFVersion);
    OutputIsUtf8 = AnsiCharset() == "UTF-8";
    TextsAlwaysUtf8 = owner.TextsAlwaysUtf8;
    const bool visualFoxPro = IsVisualFoxProFamily(header_.Signature);
    BinaryBlockNumbers = visualFoxPro || owner.DBFVersion == HyperSix;
    std::size_t bufferSize = recordLength;
    std::int16_t nextFlagBit = 0;
    const bool nullFlags = visualFoxPro && std::any_of(table.Fields.begin(), table.Fields.end(),
                                                       [](const TDBFField& f) {
                                                           return f.FieldType == kNullFlagsType;
                                                       });
    slots_.reserve(table.Fields.size());
    for (const TDBFField& field : table.Fields) {
        const TypeRule rule = RuleFor(field, header_.Signature, BinaryBlockNumbers);
        FieldSlot slot;
        // A field that starts past the record reads the zero tail instead.
        slot.Start = std::min<std::size_t>(std::size_t(field.Offset), recordLength);
        slot.Length = field.Length;
        slot.Decimals = field.Decimals;
        slot.Type = field.FieldType;
        slot.Blank = rule.Blank;
        slot.ZeroIsNull = rule.ZeroIsNull;
        slot.Decode = rule.Decode;
        slot.Write = rule.Write;
        slot.Index = std::uint32_t(slots_.size());
        const std::uint8_t flags = field.Flags();
        slot.BinaryFlagged = visualFoxPro && (flags & TDBFField::kFlagBinary) != 0 &&
                             (slot.Type == 'C' || slot.Type == 'V' || slot.Type == 'M');
        if (nullFlags) {
            if (slot.Type == 'V' || slot.Type == 'Q') slot.LengthBit = nextFlagBit++;
            if ((flags & TDBFField::kFlagNullable) != 0) slot.NullBit = nextFlagBit++;
            if (slot.Type == '0' && nullFlagsLength_ == 0) {
                nullFlagsStart_ = slot.Start;
                nullFlagsLength_ = slot.Length;
            }
        }
        bufferSize =
            std::max(bufferSize, slot.Start + std::max<std::size_t>(slot.Length, kWidestFixedRead));
        slots_.push_back(slot);
    }
    // Bits beyond the flag bytes are never set.
    const auto flagBits = std::int16_t(std::min<std::size_t>(nullFlagsLength_ * 8u, 0x7FFF));
    for (FieldSlot& slot : slots_) {
        if (slot.LengthBit >= flagBits) slot.LengthBit = -1;
        if (slot.NullBit >= flagBits) slot.NullBit = -1;
        // Null flags and shortened values are the decoder's business.
        if (slot.LengthBit >= 0 || slot.NullBit >= 0) slot.Write = WriteDecodedText;
        slot.WriteTrimmed =
            slot.Write == WriteCharacterText ? WriteTrimmedCharacterText : WriteThenTrim;
    }
    buffer_.assign(bufferSize, 0);
    SetFieldUses({});
}

void RecordDecoder::SetConversion(const TextConversion& conversion) {
    Conversion = conversion;
    TextsNotValid = 0;
}

std::string_view RecordDecoder::StoredText(std::string_view text) {
    if (!OutputIsUtf8 || IsValidUtf8(text)) return text;
    ++TextsNotValid;
    if (!TextsAlwaysUtf8) return text;
    Scratch.clear();
    AppendBytesAsWindows1252(text, Scratch);
    return Scratch;
}

// A binary-flagged text gets here only when it is not valid UTF-8.
std::string_view RecordDecoder::ConvertedText(std::string_view text, bool binaryFlagged) {
    if (binaryFlagged) {
        if (Conversion.DecodesEveryByte(text)) return Conversion.Apply(text, Scratch);
        return StoredText(text);
    }
    return Conversion.Converts() ? Conversion.Apply(text, Scratch) : StoredText(text);
}

bool RecordDecoder::Read(FileStream& stream) {
    const std::size_t length = header_.RecordLength;
    const std::size_t got = stream.Read(buffer_.data(), length);
    if (got < length) std::memset(buffer_.data() + got, 0, length - got);
    const bool onlyEndOfFile = got == 1 && length > 1 && buffer_[0] == kEndOfFile;
    return !onlyEndOfFile;
}

// A writer that knows no null flags blanks them with the rest of the record.
const std::uint8_t* RecordDecoder::NullFlags() const {
    if (nullFlagsLength_ == 0) return nullptr;
    const std::uint8_t* flags = buffer_.data() + nullFlagsStart_;
    return AllBytesAre({reinterpret_cast<const char*>(flags), nullFlagsLength_}, ' ') ? nullptr
                                                                                      : flags;
}

void RecordDecoder::DecodeField(std::size_t i, const std::uint8_t* nullFlags) {
    const FieldSlot& slot = slots_[i];
    const std::uint8_t* bytes = buffer_.data() + slot.Start;
    FieldSlot shortened;
    const FieldSlot* plan = &slot;
    if (nullFlags != nullptr && slot.Length > 0 && FlagBit(nullFlags, slot.LengthBit)) {
        // A variable-length value shorter than its field: its length is
        // the field's last byte.
        shortened = slot;
        shortened.Length = std::uint16_t(std::min<int>(bytes[slot.Length - 1], slot.Length - 1));
        plan = &shortened;
    }
    if ((nullFlags != nullptr && FlagBit(nullFlags, slot.NullBit)) ||
        HoldsNoValue(*plan, FieldText(*plan, bytes))) {
        Cell->SetNull();
        Alignment = taLeftJustify;
        CellType = ictEmpty;
    } else {
        plan->Decode(*this, *plan, bytes);
    }
}

void RecordDecoder::DecodeField(std::size_t i) {
    Cell = &cells_[i];
    DecodeField(i, NullFlags());
}

void RecordDecoder::ReportField(std::size_t i, std::int32_t row, const std::uint8_t* nullFlags) {
    DecodeField(i, nullFlags);
    if (Owner.FireCellEvents)
        Owner.OnCellValue(&Owner, 0, row, std::int32_t(i), 0, *Cell, Alignment, CellType);
}

void RecordDecoder::ReportFields(const std::vector<std::uint32_t>& fields, std::int32_t row) {
    // Read once: the compiler cannot tell that the event leaves the plan alone.
    const std::size_t count = fields.size();
    if (count == 0) return; // every field read as text: nothing to look at
    const std::uint32_t* indices = fields.data();
    Value* cells = cells_.data();
    const std::uint8_t* nullFlags = NullFlags();
    for (std::size_t k = 0; k < count; ++k) {
        Cell = &cells[indices[k]];
        ReportField(indices[k], row, nullFlags);
    }
}

void RecordDecoder::SetFieldUses(const std::vector<FieldUse>& uses) {
    early_.clear();
    late_.clear();
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
        const FieldUse use = i < uses.size() ? uses[i] : FieldUse::Early;
        if (use == FieldUse::Early) early_.push_back(i);
        if (use == FieldUse::Late) late_.push_back(i);
        slots_[i].TextOnly = use == FieldUse::Text;
    }
}

// ---------------------------------------------------------------------------
// TDBF

std::int64_t TDBF::TextsNotValid() const {
    return decoder_ ? decoder_->TextsNotValid : 0;
}

void TDBF::SetFieldUses(const std::vector<FieldUse>& uses) {
    if (decoder_) decoder_->SetFieldUses(uses);
}

void TDBF::ReportLateFields(std::int32_t rowNo) {
    if (decoder_) decoder_->ReportLate(rowNo);
}

const Value* TDBF::DecodedValue(std::int32_t field) const {
    return decoder_ ? decoder_->CellValue(field) : nullptr;
}

void TDBF::AppendFieldText(std::int32_t field, std::string& out) {
    if (decoder_ && field >= 0) decoder_->AppendText(std::size_t(field), out);
}

std::int64_t TDBF::RecordPosition(const TDBFHeader& header, std::int64_t index) const {
    return std::int64_t(header.HeaderLength) + index * header.RecordLength;
}

bool TDBF::SeekRecord(std::int64_t index) {
    TSpreadSheetFile::SeekRecord(index);
    if (!dataStream_ || index < 0) return false;
    // The record loop's copy of the header spares a sheet lookup per record.
    const TDBFHeader& header = decoder_ ? decoder_->Header() : Table().Header;
    const std::int64_t position = RecordPosition(header, index);
    if (position > dataStream_->Size() - header.RecordLength) return false;
    dataStream_->SeekTo(position);
    return true;
}

// The record right after the last one read needs no positioning: the stream
// is there, and a record that starts before the end of the file is what
// PositionForRecord accepts.
inline bool TDBF::AtRecord(const TDBFHeader& header, std::int64_t index) {
    const std::int64_t position = dataStream_->Position();
    return index >= 0 && position == RecordPosition(header, index) &&
           position < dataStream_->Size();
}

// Puts the stream on the record, also on one cut short by the end of the file.
bool TDBF::PositionForRecord(const TDBFHeader& header, std::int64_t index) {
    if (index < 0) return false;
    if (!SeekRecord(index)) {
        const std::int64_t position = RecordPosition(header, index);
        if (position >= dataStream_->Size()) return false;
        dataStream_->SeekTo(position);
    }
    return true;
}

bool TDBF::LoadRecord(std::int64_t index, std::int32_t rowNo) {
    TSpreadSheetFile::LoadRecord(index, rowNo);
    if (!dataStream_ || !decoder_) return false;
    // Held in registers for the record: nothing below replaces the stream
    // or the decoder.
    FileStream& stream = *dataStream_;
    RecordDecoder& records = *decoder_;
    const TDBFHeader& header = records.Header();
    // Of the records there are to read, not of a count the file cannot hold.
    if (ReportsProgress())
        DoProgress(index, std::min<std::int64_t>(header.RecordCount, recordsPresent_));
    // AtRecord also finds the record starting before the end of the file.
    if (!LoadOnDemand || !AtRecord(header, index)) {
        if (LoadOnDemand && !PositionForRecord(header, index)) return false;
        // A record wholly past the end of the file is not there to deliver.
        if (stream.Position() >= stream.Size()) return false;
    }
    if (!records.Read(stream)) return false;
    const TQzIRowStatus status = records.Status();
    if ((LoadRowStatutes & RowStatusBit(status)) == 0) return false;
    if (!OnCellValue) return true;
    records.Report(rowNo);
    // Without cell events no row holds the record, so only a handler of the
    // status would see it.
    if (FireCellEvents || OnRecordStatusChanged) SetRowStatus(0, rowNo, status);
    return true;
}

} // namespace ostrane
