// The built-in function library: one table from upper-case name to
// implementation.  Each implementation evaluates the arguments it needs, in
// its own order, at the moment it needs them.
#include "expression/Functions.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "expression/TextHelpers.h"
#include "expression/Tree.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/NumberFormat.h"
#include "platform/TextToValue.h"
#include "platform/ValueOps.h"
#include "util/QzIUtils.h"

namespace ostrane {

namespace {

// Shared state of NextRandom: each draw advances it, and ResetRandomSeed replaces it; it starts at
// 0.
std::uint32_t randomSeed = 0;

// The arguments of one call, evaluated on request.
class CallArgs {
public:
    // Holds only a reference to the call node, so a CallArgs must not outlive that node; nothing
    // is evaluated on construction.
    explicit CallArgs(const TExpNode& node) : node_(node) {}

    int Count() const { return node_.ChildCount(); }
    bool Has(int i) const { return i < Count(); }

    // A missing argument raises the list error with its position.
    Value Get(int i) const {
        // Each call evaluates the child again, so a function that reads one argument twice
        // evaluates it twice.
        if (!Has(i)) throw EListError(FormatMessage(msg::ListIndexOutOfBounds, std::to_string(i)));
        return node_.Child(i)->Evaluate();
    }
    std::string Text(int i) const { return Get(i).ToText(); }
    // The same, filling scratch or referring to a value the owner keeps.
    const Value& Get(int i, Value& scratch) const {
        // The returned reference is either scratch or a value the node's owner keeps, so the
        // caller must keep scratch alive as long as it uses the result.
        if (!Has(i)) throw EListError(FormatMessage(msg::ListIndexOutOfBounds, std::to_string(i)));
        return node_.Child(i)->Evaluate(scratch);
    }
    std::int32_t Integer(int i) const { return Get(i).ToInteger(); }
    double Real(int i) const { return Get(i).ToReal(); }
    bool Boolean(int i) const { return Get(i).ToBoolean(); }

private:
    const TExpNode& node_;
};

// The text of one evaluated argument: a view of the value's own bytes when it
// is a byte text (a field, a word), else of its converted text.  A field is
// read where the owner keeps it, so trimming or measuring it copies nothing.
class TextArgument {
public:
    // Binding value_ here relies on scratch_ being constructed first, because members are
    // initialised in declaration order.
    TextArgument(const CallArgs& a, int i) : value_(a.Get(i, scratch_)) {
        if (value_.Kind() != ValueKind::ByteText) converted_ = value_.ToText();
    }
    // Copying is deleted because value_ may refer to this object's own scratch_; a copy would
    // point into the original.
    TextArgument(const TextArgument&) = delete;
    TextArgument& operator=(const TextArgument&) = delete;
    std::string_view View() const {
        // A byte text is viewed in place; any other kind is viewed through converted_, which the
        // constructor filled.
        return value_.Kind() == ValueKind::ByteText ? std::string_view(value_.TextPayload())
                                                    : std::string_view(converted_);
    }

private:
    Value scratch_; // declared before value_, which may refer to it
    const Value& value_;
    std::string converted_;
};

using BuiltIn = Value (*)(const CallArgs&);

} // namespace

// An entry of the table; a call node keeps a pointer to it.
struct BuiltInFunction {
    BuiltInFunction(BuiltIn f) : compute(f) {} // NOLINT: the table lists bare functions
    BuiltIn compute;
};

namespace {

Value Text(std::string_view s) {
    Value v;
    v.SetText(s);
    return v;
}

// Every byte from 0 to 32 counts, so tabs, line breaks and the space are all trimmed; bytes above
// 127 are not, because of the unsigned cast.
bool IsControlOrBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view TrimLeftControls(std::string_view s) {
    while (!s.empty() && IsControlOrBlank(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view TrimRightControls(std::string_view s) {
    while (!s.empty() && IsControlOrBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A length or position in a text: an integer value while it fits one; a
// memo text may be longer, and beyond that it is a number.
Value CountValue(std::size_t count) {
    // For example, a count of 5 gives the integer 5, while 2147483648 (one past the int32 maximum)
    // gives the double 2147483648.0.
    if (count <= std::size_t(std::numeric_limits<std::int32_t>::max()))
        return Value::FromInteger(std::int32_t(count));
    return Value::FromDouble(double(count));
}

// 1-based position of sub in s; 0 when absent or sub is empty.
Value Position(std::string_view sub, std::string_view s) {
    // The search is case-sensitive, and an empty sub makes Find return npos, which gives 0; for
    // example, "lo" in "hello" is found at offset 3, giving 4.
    const std::size_t at = TextSearch(sub, false).Find(s);
    return CountValue(at == std::string_view::npos ? 0 : at + 1);
}

// --- Date and time ---------------------------------------------------------

Value Now(const CallArgs&) {
    return Value::FromDateTime(CurrentDateTime());
}

Value StrToDateFn(const CallArgs& a) {
    return Value::FromDateTime(StrToDate(a.Text(0)));
}

Value DateTimeFromStringFn(const CallArgs& a) {
    // The arguments are evaluated from the last to the first, so an argument with side effects,
    // such as one calling RANDOM, acts in that order.
    const char timeSep = CharArgument(a.Get(3));
    const char dateSep = CharArgument(a.Get(2));
    const std::string format = a.Text(1);
    const std::string text = a.Text(0);
    return Value::FromDateTime(DateTimeFromString(text, format, dateSep, timeSep));
}

Value DateToStr(const CallArgs& a) {
    const double x = a.Real(0);
    const FormatSettings& fs = CurrentFormatSettings();
    std::string out;
    // The value is written with the locale's short date format, so only the date appears and any
    // time of day is not written.
    AppendFormattedDateTime(out, fs.ShortDateFormat, x, fs);
    return Text(std::move(out));
}

Value DatePartFn(const CallArgs& a) {
    return Value::FromDouble(std::trunc(a.Real(0)));
}

Value TimePartFn(const CallArgs& a) {
    // For a negative x the fraction is negative too: -1.25 gives -0.25.
    const double x = a.Real(0);
    return Value::FromDouble(x - std::trunc(x));
}

template <const char* Pattern> Value Component(const CallArgs& a) {
    // Pattern is one of the six strings below, which DateComponent matches to choose the part it
    // returns.
    return Value::FromInteger(DateComponent(Pattern, a.Get(0)));
}
constexpr char YearPattern[] = "yyyy";
constexpr char MonthPattern[] = "m";
constexpr char DayPattern[] = "d";
constexpr char HourPattern[] = "h";
constexpr char MinutePattern[] = "n";
constexpr char SecondPattern[] = "s";

// --- Text ------------------------------------------------------------------

Value SubStr(const CallArgs& a) {
    // Reads count, then start, then the text, from the last argument to the first.
    const std::int32_t count = a.Integer(2);
    std::int32_t start = a.Integer(1);
    const std::string s = a.Text(0);
    if (start < 1) start = 1;
    // A start past the end or a negative count gives an empty text; for example, SUBSTR("abcdef",
    // 0, 3) clamps start to 1 and gives "abc", while a start of 7 gives "".
    if (count < 0 || std::size_t(start) > s.size()) return Text({});
    // substr clamps a count that runs past the end, so SUBSTR("abc", 2, 10) gives "bc".
    return Text(s.substr(std::size_t(start) - 1, std::size_t(count)));
}

Value ReplaceStr(const CallArgs& a) {
    // The flags are read first, then the new pattern, the old pattern and finally the text.
    const bool ignoreCase = a.Boolean(3);
    const bool replaceAll = a.Boolean(4);
    const std::string newPattern = a.Text(2);
    const std::string oldPattern = a.Text(1);
    const std::string s = a.Text(0);
    return Text(ReplaceSubstring(s, oldPattern, newPattern, ignoreCase, replaceAll));
}

// The padding character: a third argument's first character.  An empty
// third argument pads with a space, as when none is given.
char PadCharacter(const CallArgs& a) {
    // Only the number of arguments is checked here; the third argument is evaluated only when
    // present.
    if (!a.Has(2)) return ' ';
    const std::string c = a.Text(2);
    return c.empty() ? ' ' : c[0];
}

Value PadL(const CallArgs& a) {
    // The pad character is evaluated before the length and the text.
    const char pad = PadCharacter(a);
    const std::int32_t n = a.Integer(1);
    // The requested length is checked before the text argument is evaluated; a negative n is
    // checked as 0.
    RequireBuiltTextLength(std::size_t(std::max(n, 0)));
    return Text(PadLeft(a.Text(0), n, pad));
}

Value PadR(const CallArgs& a) {
    const char pad = PadCharacter(a);
    const std::int32_t n = a.Integer(1);
    RequireBuiltTextLength(std::size_t(std::max(n, 0)));
    return Text(PadRight(a.Text(0), n, pad));
}

Value Chr(const CallArgs& a) {
    // Only the low byte is kept: 321 and 65 both give the character with code 65.
    return Text(std::string(1, char(a.Integer(0) & 0xFF)));
}
Value Upper(const CallArgs& a) {
    return Text(UpperCaseAscii(a.Text(0)));
}
Value Lower(const CallArgs& a) {
    return Text(LowerCaseAscii(a.Text(0)));
}
Value Trim(const CallArgs& a) {
    const TextArgument s(a, 0);
    // The trimmed view points into the argument's own bytes; Text copies it into the result before
    // the argument is destroyed.
    return Text(TrimRightControls(TrimLeftControls(s.View())));
}
Value TrimLeft(const CallArgs& a) {
    const TextArgument s(a, 0);
    return Text(TrimLeftControls(s.View()));
}
Value TrimRight(const CallArgs& a) {
    const TextArgument s(a, 0);
    return Text(TrimRightControls(s.View()));
}

Value Pos(const CallArgs& a) {
    // The searched text (argument 1) is evaluated before the sub text (argument 0).
    const TextArgument s(a, 1);
    const TextArgument sub(a, 0);
    return Position(sub.View(), s.View());
}

Value Length(const CallArgs& a) {
    const TextArgument s(a, 0);
    return CountValue(s.View().size());
}

// The code of the first character; an empty text gives 0.
Value Ord(const CallArgs& a) {
    const std::string s = a.Text(0);
    // The cast to unsigned char keeps codes in 0..255 even when char is signed.
    return Value::FromInteger(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
}

// --- Conversion ------------------------------------------------------------

Value StrToFloatFn(const CallArgs& a) {
    return Value::FromDouble(StrToFloat(a.Text(0), CurrentFormatSettings()));
}
Value StrToIntFn(const CallArgs& a) {
    return Value::FromInteger(StrToInt(a.Text(0)));
}
Value VarToStr(const CallArgs& a) {
    return Text(a.Text(0));
}

Value IntToStr(const CallArgs& a) {
    std::string out;
    AppendInteger(out, a.Integer(0));
    return Text(std::move(out));
}

Value FloatToStr(const CallArgs& a) {
    const double x = a.Real(0);
    std::string out;
    AppendGeneralFloat(out, x, 15, CurrentFormatSettings().DecimalSeparator);
    return Text(std::move(out));
}

// --- Aggregates ------------------------------------------------------------

Value Coalesce(const CallArgs& a) {
    // Arguments after the first one that qualifies are never evaluated.
    for (int i = 0; i < a.Count(); ++i) {
        Value v = a.Get(i);
        // A value that is neither null nor empty but converts to an empty text is skipped as well.
        if (!v.IsNullOrEmpty() && !v.ToText().empty()) return v;
    }
    return Value::MakeNull();
}

Value Max(const CallArgs& a) {
    Value current = Value::FromInteger(0);
    for (int i = 0; i < a.Count(); ++i) {
        Value v = a.Get(i);
        if (VarCompare(current, v) == CompareResult::Less) current = std::move(v);
    }
    return current;
}

Value Min(const CallArgs& a) {
    // Starting from null makes the first argument the first candidate; with no arguments the
    // result is null.
    Value current = Value::MakeNull();
    for (int i = 0; i < a.Count(); ++i) {
        Value v = a.Get(i);
        if (current.IsNull() || VarCompare(current, v) == CompareResult::Greater)
            current = std::move(v);
    }
    return current;
}

Value SumOf(const CallArgs& a) {
    // The sum starts as the integer 0 and each argument is added with VarAdd, so with no arguments
    // SUM gives 0.
    Value sum = Value::FromInteger(0);
    for (int i = 0; i < a.Count(); ++i) sum = VarAdd(sum, a.Get(i));
    return sum;
}

Value Sum(const CallArgs& a) {
    return SumOf(a);
}
Value Avg(const CallArgs& a) {
    // The divisor is the number of arguments, not a count of the non-null ones.
    return VarDivide(SumOf(a), Value::FromInteger(a.Count()));
}
Value Count(const CallArgs& a) {
    return Value::FromInteger(a.Count() - 1);
}

// --- Numbers ---------------------------------------------------------------

Value Frac(const CallArgs& a) {
    const double x = a.Real(0);
    return Value::FromDouble(x - std::trunc(x));
}
Value Int(const CallArgs& a) {
    return Value::FromDouble(std::trunc(a.Real(0)));
}
Value Round(const CallArgs& a) {
    return Value::FromInteger(RoundToInteger(a.Real(0)));
}

Value Div(const CallArgs& a) {
    // Naming x first makes argument 0 be evaluated before argument 1, because C++ leaves the
    // evaluation order of a call's arguments unspecified.
    const Value x = a.Get(0);
    return VarIntDivide(x, a.Get(1));
}

Value Mod(const CallArgs& a) {
    const Value x = a.Get(0);
    return VarModulo(x, a.Get(1));
}

Value Random(const CallArgs& a) {
    return Value::FromInteger(NextRandom(a.Integer(0)));
}
Value Abs(const CallArgs& a) {
    return Value::FromDouble(std::fabs(a.Real(0)));
}

Value Power(const CallArgs& a) {
    // The base is read into a variable so that it is evaluated before the exponent.
    const double base = a.Real(0);
    return Value::FromDouble(PowerRule(base, a.Real(1)));
}

Value Exp(const CallArgs& a) {
    return Value::FromDouble(CheckedFloat(std::exp(a.Real(0))));
}

double NaturalLog(double x) {
    // A zero argument raises the float division error and a negative one raises the invalid
    // operation error; LN and LOG share both.
    if (x == 0) throw EZeroDivide(std::string(msg::FloatDivisionByZero));
    if (x < 0) throw EInvalidOp(std::string(msg::InvalidFloatOperation));
    return CheckedFloat(std::log(x));
}

Value Ln(const CallArgs& a) {
    return Value::FromDouble(NaturalLog(a.Real(0)));
}
Value Log(const CallArgs& a) {
    // The base-10 logarithm is ln(x) / ln(10); for example, x = 100 gives about 2.
    return Value::FromDouble(NaturalLog(a.Real(0)) / std::log(10.0));
}

Value Sqr(const CallArgs& a) {
    const double x = a.Real(0);
    return Value::FromDouble(CheckedFloat(x * x));
}

Value Sqrt(const CallArgs& a) {
    const double x = a.Real(0);
    // A negative argument raises the invalid operation error instead of returning NaN.
    if (x < 0) throw EInvalidOp(std::string(msg::InvalidFloatOperation));
    return Value::FromDouble(CheckedFloat(std::sqrt(x)));
}

Value Percent(const CallArgs& a) {
    const Value x = a.Get(0);
    // x * y is computed before the division by the integer 100, with the Var operations, so the
    // kinds of the operands decide the kind of the result.
    const Value product = VarMultiply(x, a.Get(1));
    return VarDivide(product, Value::FromInteger(100));
}

// --- Conditions and tests --------------------------------------------------

Value Iif(const CallArgs& a) {
    // Only the chosen branch is evaluated, so the other branch may hold a call that would fail.
    return a.Get(a.Boolean(0) ? 1 : 2);
}

Value IsNull(const CallArgs& a) {
    const Value v = a.Get(0);
    // The same test as COALESCE: a value that converts to an empty text counts as null.
    return Value::FromBoolean(v.IsNullOrEmpty() || v.ToText().empty());
}

Value IsNumeric(const CallArgs& a) {
    return Value::FromBoolean(IsNumericText(a.Text(0)));
}
Value IsAlpha(const CallArgs& a) {
    return Value::FromBoolean(IsAlphaText(a.Text(0)));
}

Value IsContain(const CallArgs& a) {
    const TextArgument s(a, 1);
    const TextArgument sub(a, 0);
    // An empty sub never matches, because Find returns npos for an empty pattern, so ISCONTAIN("",
    // s) is false.
    return Value::FromBoolean(TextSearch(sub.View(), false).Find(s.View()) != std::string::npos);
}

Value IsStartsWith(const CallArgs& a) {
    const std::string prefix = a.Text(0);
    // An empty prefix gives true, which differs from ISCONTAIN; ISENDSWITH treats an empty suffix
    // the same way.
    return Value::FromBoolean(a.Text(1).starts_with(prefix));
}

Value IsEndsWith(const CallArgs& a) {
    const std::string suffix = a.Text(0);
    return Value::FromBoolean(a.Text(1).ends_with(suffix));
}

// --- The table -------------------------------------------------------------

using BuiltInTable = std::unordered_map<std::string_view, BuiltInFunction>;

const BuiltInTable& Table() {
    // A function-local static is built on the first call, and C++ initialises it only once even
    // across threads; every key is upper case, to match FindBuiltIn.
    static const BuiltInTable table{
        {"GETDATE", Now},
        {"NOW", Now},
        {"STRTODATE", StrToDateFn},
        {"DATETIMEFROMSTRING", DateTimeFromStringFn},
        {"DATETOSTR", DateToStr},
        {"DATEPART", DatePartFn},
        {"TIMEPART", TimePartFn},
        {"YEAR", Component<YearPattern>},
        {"MONTH", Component<MonthPattern>},
        {"DAY", Component<DayPattern>},
        {"HOUR", Component<HourPattern>},
        {"MINUTE", Component<MinutePattern>},
        {"SECOND", Component<SecondPattern>},
        {"SUBSTR", SubStr},
        {"SUBSTRING", SubStr},
        {"COPY", SubStr},
        {"REPLACESTR", ReplaceStr},
        {"PADL", PadL},
        {"PADR", PadR},
        {"CHR", Chr},
        {"UPPER", Upper},
        {"LOWER", Lower},
        {"TRIM", Trim},
        {"TRIMLEFT", TrimLeft},
        {"TRIMRIGHT", TrimRight},
        {"POS", Pos},
        {"LENGTH", Length},
        {"ORD", Ord},
        {"STRTOFLOAT", StrToFloatFn},
        {"STRTOINT", StrToIntFn},
        {"VARTOSTR", VarToStr},
        {"INTTOSTR", IntToStr},
        {"FLOATTOSTR", FloatToStr},
        {"COALESCE", Coalesce},
        {"MAX", Max},
        {"MIN", Min},
        {"SUM", Sum},
        {"AVG", Avg},
        {"COUNT", Count},
        {"FRAC", Frac},
        {"INT", Int},
        {"ROUND", Round},
        {"DIV", Div},
        {"MOD", Mod},
        {"RANDOM", Random},
        {"ABS", Abs},
        {"POWER", Power},
        {"EXP", Exp},
        {"LN", Ln},
        {"LOG", Log},
        {"SQR", Sqr},
        {"SQRT", Sqrt},
        {"PERCENT", Percent},
        {"IIF", Iif},
        {"ISNULL", IsNull},
        {"ISNUMERIC", IsNumeric},
        {"ISALPHA", IsAlpha},
        {"ISCONTAIN", IsContain},
        {"ISSTARTSWITH", IsStartsWith},
        {"ISENDSWITH", IsEndsWith},
    };
    return table;
}

// Longest name in the table; longer words are no built-ins.
constexpr std::size_t MaxNameLength = 20;

// --- Dates read by STRTODATE -------------------------------------------------

// Scans "number sep number [sep number] [sep]" with blanks before each part.
class ShortDateScanner {
public:
    // The scanner keeps a view, so the text must outlive it.
    explicit ShortDateScanner(std::string_view text) : text_(text) {}

    // Reads digits while the value stays below 1000 (at most 4 digits).
    bool Number(int& value, int& digits) {
        SkipBlanks();
        const std::size_t start = pos_;
        value = 0;
        // The check before each digit stops the loop once the value reaches 1000: "12345" reads
        // 1234 and leaves "5" for the next step.
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && value < 1000)
            value = value * 10 + (text_[pos_++] - '0');
        digits = int(pos_ - start);
        return digits > 0;
    }
    bool Separator(char sep) {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == sep) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Trailing blanks are skipped first, so "1/2 " ends here as well.
    bool AtEnd() {
        SkipBlanks();
        return pos_ == text_.size();
    }

private:
    void SkipBlanks() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// A year written with one or two digits moves into the window of the 100
// years that start 50 years before the current year.
int WindowYear(int year) {
    // For example, with a window year of 1975 the window starts at 1925: the year 30 becomes 1930,
    // while the year 20 gives 1920, which lies before the start and so becomes 2020.
    const int start = CurrentYearForWindow() - 50;
    year += start / 100 * 100;
    return year < start ? year + 100 : year;
}

bool TryStrToDate(std::string_view text, double& result) {
    const FormatSettings& fs = CurrentFormatSettings();
    ShortDateScanner scan(text);
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    // Two numbers joined by the date separator are required; a third one is optional.
    if (!scan.Number(n1, l1) || !scan.Separator(fs.DateSeparator) || !scan.Number(n2, l2))
        return false;
    int year = 0, month = 0, day = 0;
    if (scan.Separator(fs.DateSeparator)) {
        if (!scan.Number(n3, l3)) return false;
        int yearDigits = l3;
        switch (fs.Order) {
        case DateOrder::MDY: year = n3, month = n1, day = n2; break;
        case DateOrder::DMY: year = n3, month = n2, day = n1; break;
        case DateOrder::YMD: year = n1, month = n2, day = n3, yearDigits = l1; break;
        }
        // Only a year of one or two digits is windowed; "0075" keeps the year 75.
        if (yearDigits <= 2) year = WindowYear(year);
    } else {
        // A date without a year takes the window year; YMD and MDY both read the first number as
        // the month.
        year = CurrentYearForWindow();
        month = fs.Order == DateOrder::DMY ? n2 : n1;
        day = fs.Order == DateOrder::DMY ? n1 : n2;
    }
    // A trailing date separator is accepted and ignored.
    scan.Separator(fs.DateSeparator);
    // TryEncodeDate rejects an impossible month or day, so the whole text must parse and form a
    // real date to give true.
    return scan.AtEnd() && TryEncodeDate(year, month, day, result);
}

} // namespace

char CharArgument(const Value& v) {
    // A non-text value, or an empty text, gives a space.
    if (!v.IsText()) return ' ';
    const std::string s = v.ToText();
    return s.empty() ? ' ' : s[0];
}

double StrToDate(std::string_view text) {
    double result = 0;
    // Failure raises the conversion error, and its message includes the text.
    if (!TryStrToDate(text, result)) throw EConvertError(FormatMessage(msg::NotADate, text));
    return result;
}

// Outside years 1..9999 the year, month and day read as 0, as the date
// formatting writes them; the time of day still counts.
std::int32_t DateComponent(std::string_view pattern, const Value& v) {
    // A text argument is parsed as a date, so a text that is no date raises the conversion error
    // here.
    const double x = v.IsText() ? StrToDate(v.ToText()) : v.ToReal();
    DateParts p;
    DecodeDateTime(x, p);
    if (pattern == "yyyy") return p.Year;
    if (pattern == "m") return p.Month;
    if (pattern == "d") return p.Day;
    if (pattern == "h") return p.Hour;
    if (pattern == "n") return p.Minute;
    if (pattern == "s") return p.Second;
    // A pattern other than the six above gives 0.
    return 0;
}

void ResetRandomSeed(std::uint32_t seed) {
    randomSeed = seed;
}

// A negative bound mirrors the range: the result lies in (bound, 0].
std::int32_t NextRandom(std::int32_t bound) {
    // This is a linear congruential step; unsigned arithmetic wraps modulo 2^32.
    randomSeed = randomSeed * 134775813u + 1u;
    // The magnitude is negated in 64 bits, so the most negative int32 bound gives 2^31 without
    // overflow.
    const std::uint64_t magnitude =
        bound < 0 ? std::uint64_t(-std::int64_t(bound)) : std::uint64_t(bound);
    // The high 32 bits of seed * magnitude lie in [0, magnitude), so a bound of 0 always gives 0;
    // for example, the first draw from seed 0 makes the seed 1, and (1 * 10) >> 32 gives 0.
    const auto r = std::int32_t((std::uint64_t(randomSeed) * magnitude) >> 32);
    return bound < 0 ? -r : r;
}

const BuiltInFunction* FindBuiltIn(std::string_view name) {
    // This length check keeps the buffer below large enough for the upper-cased copy.
    if (name.size() > MaxNameLength) return nullptr;
    char upper[MaxNameLength];
    for (std::size_t i = 0; i < name.size(); ++i) upper[i] = UpperAscii(name[i]);
    const BuiltInTable& table = Table();
    // The key views the stack buffer only during the lookup; the returned pointer refers to the
    // static table, so it stays valid.
    const auto found = table.find(std::string_view(upper, name.size()));
    return found == table.end() ? nullptr : &found->second;
}

void EvaluateBuiltIn(const BuiltInFunction& function, const TExpNode& node, Value& result) {
    // The function decides which arguments to evaluate and when; CallArgs only wraps the node's
    // children.
    result = function.compute(CallArgs(node));
}

} // namespace ostrane
