/*
 * Implements the arithmetic, integer-division, logical and comparison operations on Value, and
 * Value's conversions to a 32-bit integer and to a real. Each binary operation maps both operands'
 * kinds to an operand class and looks the pair up in ClassTable. The class it gets decides the
 * result: an error, Null, or a computation in 32-bit integers, reals, fixed-point currency units,
 * text or day numbers. Real results pass through CheckedFloat or CheckedDivide, so NaN, infinity
 * and division by zero come out as exceptions rather than values. Texts are parsed with
 * CurrentFormatSettings(), so results with text operands depend on those settings.
 */
#include "platform/ValueOps.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/TextToValue.h"

namespace ostrane {

namespace {

using Int128 = __int128;
// Currency values are held as whole ten-thousandths, so 12.3456 is stored as 123456 units. Every
// currency conversion, product and quotient below scales by this factor.
constexpr std::int64_t CurrencyScale = 10000;

// ---- Errors ---------------------------------------------------------------

[[noreturn]] void RaiseInvalidOperation() {
    throw EVariantError(std::string(msg::InvalidVariantOperation));
}
[[noreturn]] void RaiseConversion() {
    throw EVariantError(std::string(msg::InvalidVariantTypeConversion));
}
[[noreturn]] void RaiseNullConversion() {
    throw ENullConversion(std::string(msg::InvalidVariantTypeConversion));
}
[[noreturn]] void RaiseDivByZero() {
    throw EDivByZero(std::string(msg::DivisionByZero));
}
[[noreturn]] void RaiseZeroDivide() {
    throw EZeroDivide(std::string(msg::FloatDivisionByZero));
}
[[noreturn]] void RaiseInvalidFloat() {
    throw EInvalidOp(std::string(msg::InvalidFloatOperation));
}
[[noreturn]] void RaiseOverflow() {
    throw EOverflow(std::string(msg::FloatOverflow));
}

// ---- Operand classes ------------------------------------------------------

enum OpClass : std::uint8_t { Empty, Null, Integer, Real, Currency, Text, Boolean, Date };
// The table below is indexed directly by OpClass values, so this count must equal the number of
// enumerators, and rows and columns must follow the enumerator order.
constexpr int ClassCount = 8;

// Class of an operation, by the class of the left operand (row) and of the
// right operand (column).
constexpr OpClass E = Empty, N = Null, I = Integer, R = Real, C = Currency, T = Text, B = Boolean,
                  D = Date;
// Empty on either side wins, then Null, then Date, then Currency. A text paired with a number
// gives Real and with a Boolean gives Boolean, so only two texts give Text. The table is
// symmetric, so swapping the operands picks the same class. Example: the Integer row, Text column
// holds R, so an integer plus a numeric text is computed in reals.
constexpr std::array<std::array<OpClass, ClassCount>, ClassCount> ClassTable{{
    //  Empty Null Int Real Curr Text Bool Date
    {{E, E, E, E, E, E, E, E}}, // Empty
    {{E, N, N, N, N, N, N, N}}, // Null
    {{E, N, I, R, C, R, I, D}}, // integer
    {{E, N, R, R, C, R, R, D}}, // real
    {{E, N, C, C, C, C, C, D}}, // currency
    {{E, N, R, R, C, T, B, D}}, // text
    {{E, N, I, R, C, B, B, D}}, // Boolean
    {{E, N, D, D, D, D, D, D}}, // date
}};

// The Empty row and column hold only E, so any kind that falls to the default makes every binary
// operation on it raise the invalid-operation error.
OpClass ClassOf(ValueKind kind) {
    switch (kind) {
    case ValueKind::Null: return Null;
    case ValueKind::SmallInt:
    case ValueKind::Integer: return Integer;
    case ValueKind::Single:
    case ValueKind::Double: return Real;
    case ValueKind::Currency: return Currency;
    case ValueKind::WideText:
    case ValueKind::ByteText: return Text;
    case ValueKind::Boolean: return Boolean;
    case ValueKind::DateTime: return Date;
    default: // Empty and the kinds outside the classes (byte)
        return Empty;
    }
}

OpClass ClassOf(const Value& a, const Value& b) {
    return ClassTable[ClassOf(a.Kind())][ClassOf(b.Kind())];
}

// ---- Integer helpers ------------------------------------------------------

bool FitsInt32(std::int64_t x) {
    return x >= std::numeric_limits<std::int32_t>::min() &&
           x <= std::numeric_limits<std::int32_t>::max();
}

// Used on the 128-bit currency results, which may exceed 64 bits before they are stored.
bool FitsInt64(Int128 x) {
    return x >= std::numeric_limits<std::int64_t>::min() &&
           x <= std::numeric_limits<std::int64_t>::max();
}

// num / den rounded to nearest, ties to even.
Int128 DivideHalfEven(Int128 num, Int128 den) {
    // Integer division truncates toward zero and the remainder takes the sign of num. Twice the
    // absolute remainder, compared with the absolute divisor, tells whether the true value lies
    // past the halfway point, and step moves one away from zero. For example, 25/10 gives 2 (a
    // tie, kept even), 35/10 gives 4, -35/10 gives -4 and 26/10 gives 3. den must be nonzero.
    Int128 quotient = num / den;
    const Int128 remainder = num % den;
    if (remainder != 0) {
        const Int128 twice = remainder < 0 ? -2 * remainder : 2 * remainder;
        const Int128 size = den < 0 ? -den : den;
        const Int128 step = ((num < 0) != (den < 0)) ? -1 : 1;
        if (twice > size || (twice == size && quotient % 2 != 0)) quotient += step;
    }
    return quotient;
}

// ---- Conversions inside operations ---------------------------------------

std::int64_t RealToCurrencyUnits(double x) {
    // NaN is rejected first because converting it to an integer would be undefined.
    if (std::isnan(x)) RaiseInvalidFloat();
    // nearbyint rounds in the current floating-point rounding mode, ties to even by default:
    // 1.23456 scales to 12345.6 and becomes 12346 units.
    const double scaled = std::nearbyint(x * double(CurrencyScale));
    // Magnitudes of 2^63 or more, infinities included, raise overflow, which keeps the cast below
    // within int64.
    if (std::fabs(scaled) >= 9223372036854775808.0) RaiseOverflow();
    return static_cast<std::int64_t>(scaled);
}

// Integer kinds and Byte are multiplied exactly, and a true Boolean counts as -1, that is -10000
// units. Texts are parsed straight into units rather than through a double; a wide text is first
// turned into byte text by ToText. Every other kind goes through ToReal and RealToCurrencyUnits,
// so a Null raises from ToReal and a real is rounded to four decimals.
std::int64_t CurrencyUnitsOf(const Value& v) {
    switch (v.Kind()) {
    case ValueKind::Currency: return v.CurrencyUnits();
    case ValueKind::SmallInt:
    case ValueKind::Integer:
    case ValueKind::Byte: return std::int64_t(v.IntegerPayload()) * CurrencyScale;
    case ValueKind::Boolean: return v.BooleanPayload() ? -CurrencyScale : 0;
    case ValueKind::ByteText:
    case ValueKind::WideText: {
        std::int64_t units = 0;
        const std::string text = v.Kind() == ValueKind::ByteText ? v.TextPayload() : v.ToText();
        if (!TryVariantTextToCurrency(text, CurrentFormatSettings(), units)) RaiseConversion();
        return units;
    }
    default: return RealToCurrencyUnits(v.ToReal());
    }
}

// The returned view points either into v's own byte text or into scratch. It is valid only while
// both v and scratch stay alive and unchanged, which is why callers keep scratch as a local.
std::string_view TextOf(const Value& v, std::string& scratch) {
    if (v.Kind() == ValueKind::ByteText) return v.TextPayload();
    scratch = v.ToText();
    return scratch;
}

// A text among dates in arithmetic: the operand texts of "-", "*" and "/"
// are numbers, so a number is tried first, then a date.
double DateArithmeticOperand(const Value& v) {
    // Non-text operands are taken as numbers, so an integer 1 added to a date adds one day. A text
    // that is neither a number nor a date raises the conversion error.
    if (v.IsDateTime()) return v.DoublePayload();
    if (!v.IsText()) return v.ToReal();
    std::string scratch;
    const std::string_view text = TextOf(v, scratch);
    double x = 0;
    if (TryVariantTextToReal(text, CurrentFormatSettings(), x)) return x;
    if (TryVariantTextToDateTime(text, CurrentFormatSettings(), x)) return x;
    RaiseConversion();
}

// A text compared with a date is read as a date first, then as a number.
double DateComparisonOperand(const Value& v) {
    // Only the order of the two text parses differs from DateArithmeticOperand.
    if (v.IsDateTime()) return v.DoublePayload();
    if (!v.IsText()) return v.ToReal();
    std::string scratch;
    const std::string_view text = TextOf(v, scratch);
    double x = 0;
    if (TryVariantTextToDateTime(text, CurrentFormatSettings(), x)) return x;
    if (TryVariantTextToReal(text, CurrentFormatSettings(), x)) return x;
    RaiseConversion();
}

// ---- Arithmetic -----------------------------------------------------------

enum class Arith { Add, Subtract, Multiply, Divide };

// Every result passes CheckedFloat or CheckedDivide, so NaN and infinity come out as exceptions,
// never as values.
double RealArith(Arith op, double a, double b) {
    switch (op) {
    case Arith::Add: return CheckedFloat(a + b);
    case Arith::Subtract: return CheckedFloat(a - b);
    case Arith::Multiply: return CheckedFloat(a * b);
    case Arith::Divide: return CheckedDivide(a, b);
    }
    return 0;
}

// 32-bit arithmetic, redone in reals when the result leaves 32 bits; the
// division is always real.
Value IntegerArith(Arith op, std::int32_t a, std::int32_t b) {
    std::int64_t result = 0;
    switch (op) {
    case Arith::Add: result = std::int64_t(a) + b; break;
    case Arith::Subtract: result = std::int64_t(a) - b; break;
    case Arith::Multiply: result = std::int64_t(a) * b; break;
    // 7 / 2 gives the real 3.5, and a zero divisor raises through CheckedDivide.
    case Arith::Divide: return Value::FromDouble(CheckedDivide(a, b));
    }
    if (FitsInt32(result)) return Value::FromInteger(std::int32_t(result));
    return Value::FromDouble(RealArith(op, a, b));
}

Value CurrencyFromUnits(Int128 units) {
    // A units total outside int64 raises the invalid-float error, not the overflow error.
    if (!FitsInt64(units)) RaiseInvalidFloat();
    return Value::FromCurrencyUnits(std::int64_t(units));
}

// Fixed point with four decimals; a currency divisor gives a real quotient.
Value CurrencyArith(Arith op, const Value& a, const Value& b) {
    // A currency quotient of currencies is taken from their ToReal values: 10.0000 / 4.0000 gives
    // the real 2.5.
    if (op == Arith::Divide && b.Kind() == ValueKind::Currency)
        return Value::FromDouble(CheckedDivide(a.ToReal(), b.ToReal()));
    // Units are widened to 128 bits because a product of two 64-bit unit counts, or units times
    // the scale, can exceed 64 bits.
    const Int128 x = CurrencyUnitsOf(a);
    const Int128 y = CurrencyUnitsOf(b);
    switch (op) {
    case Arith::Add: return CurrencyFromUnits(x + y);
    case Arith::Subtract: return CurrencyFromUnits(x - y);
    // Each factor carries the scale, so the product carries it twice and is divided once by it,
    // half-even. For example, 1.5 * 2.25 is 15000 * 22500 = 337500000 units, which divided by
    // 10000 gives 33750 units, that is 3.375.
    case Arith::Multiply: return CurrencyFromUnits(DivideHalfEven(x * y, CurrencyScale));
    case Arith::Divide:
        // 0/0 raises the invalid-float error, and any other dividend over zero raises the
        // zero-divide error.
        if (y == 0) x == 0 ? RaiseInvalidFloat() : RaiseZeroDivide();
        // The dividend is scaled up first so the quotient keeps four decimals: 1 / 3 gives 10000 *
        // 10000 / 30000 = 3333.33, rounded to 3333 units, that is 0.3333.
        return CurrencyFromUnits(DivideHalfEven(x * CurrencyScale, y));
    }
    return Value();
}

// Day numbers computed in reals; "+" and "-" give date-times except a
// difference of two date-times, which is a count of days.
Value DateArith(Arith op, const Value& a, const Value& b) {
    // A date-time 45000.5 plus 1 gives the date-time 45001.5. Two date-times 45003 and 45001
    // subtracted give the real 2. Any product or quotient is a real.
    const double x = DateArithmeticOperand(a);
    const double y = DateArithmeticOperand(b);
    const double result = RealArith(op, x, y);
    const bool twoDates = a.IsDateTime() && b.IsDateTime();
    if (op == Arith::Add || (op == Arith::Subtract && !twoDates))
        return Value::FromDateTime(result);
    return Value::FromDouble(result);
}

// Reached only when both operands are texts, so "1" + 2 is the real sum 3 rather than "12". The
// joined length is passed to RequireBuiltTextLength before the value is built.
Value JoinTexts(const Value& a, const Value& b) {
    std::string text = a.ToText();
    b.AppendText(text);
    RequireBuiltTextLength(text.size());
    return Value::FromText(text);
}

// Empty raises and Null propagates. The Real and Boolean classes fall through to reals, so True +
// True is -2.0. For two texts, every operator but Add parses both as reals: "6" - "2" is 4.0.
Value Arithmetic(Arith op, const Value& a, const Value& b) {
    switch (ClassOf(a, b)) {
    // RaiseInvalidOperation never returns, so no break or return is needed.
    case Empty: RaiseInvalidOperation();
    case Null: return Value::MakeNull();
    case Integer: return IntegerArith(op, a.ToInteger(), b.ToInteger());
    case Currency: return CurrencyArith(op, a, b);
    case Text:
        if (op == Arith::Add) return JoinTexts(a, b);
        return Value::FromDouble(RealArith(op, a.ToReal(), b.ToReal()));
    case Date: return DateArith(op, a, b);
    case Real:
    case Boolean: break;
    }
    return Value::FromDouble(RealArith(op, a.ToReal(), b.ToReal()));
}

// ---- Integer division, logic ---------------------------------------------

// Operands of DIV, MOD, and the bitwise and/or: both as 32-bit integers, or
// Null / error by class.
bool IntegerOperands(const Value& a, const Value& b, std::int32_t& x, std::int32_t& y) {
    const OpClass cls = ClassOf(a, b);
    if (cls == Empty) RaiseInvalidOperation();
    if (cls == Null) return false;
    x = a.ToInteger();
    y = b.ToInteger();
    return true;
}

enum class Logic { And, Or };

// Only the Boolean class (two Booleans, or a Boolean with a text) uses logical and/or and gives a
// Boolean. All other classes, an integer with a Boolean included, work bitwise on 32-bit integers,
// where true is -1, so True and 6 gives 6.
Value Logical(Logic op, const Value& a, const Value& b) {
    const OpClass cls = ClassOf(a, b);
    if (cls == Empty) RaiseInvalidOperation();
    if (cls == Null) return Value::MakeNull();
    if (cls == Boolean) {
        const bool x = a.ToBoolean();
        const bool y = b.ToBoolean();
        return Value::FromBoolean(op == Logic::And ? (x && y) : (x || y));
    }
    const std::int32_t x = a.ToInteger();
    const std::int32_t y = b.ToInteger();
    return Value::FromInteger(op == Logic::And ? (x & y) : (x | y));
}

// ---- Comparison -----------------------------------------------------------

template <typename T> CompareResult CompareOrdered(T a, T b) {
    if (a < b) return CompareResult::Less;
    if (b < a) return CompareResult::Greater;
    return CompareResult::Equal;
}

// A NaN on either side raises rather than comparing as unordered.
CompareResult CompareReals(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) RaiseInvalidFloat();
    return CompareOrdered(a, b);
}

// Character code by character code; a text that begins the other is less.
CompareResult CompareTexts(const Value& a, const Value& b) {
    // Two wide texts compare as wide strings; a mixed pair converts both to byte text first.
    if (a.Kind() == ValueKind::WideText && b.Kind() == ValueKind::WideText)
        return CompareOrdered(a.WidePayload().compare(b.WidePayload()), 0);
    std::string scratchA, scratchB;
    return CompareOrdered(TextOf(a, scratchA).compare(TextOf(b, scratchB)), 0);
}

} // namespace

// ---- Public operations ----------------------------------------------------

Value VarAdd(const Value& a, const Value& b) {
    return Arithmetic(Arith::Add, a, b);
}
Value VarSubtract(const Value& a, const Value& b) {
    return Arithmetic(Arith::Subtract, a, b);
}
Value VarMultiply(const Value& a, const Value& b) {
    return Arithmetic(Arith::Multiply, a, b);
}
Value VarDivide(const Value& a, const Value& b) {
    return Arithmetic(Arith::Divide, a, b);
}

// Truncating quotient; the one quotient beyond 32 bits (-2147483648 DIV -1)
// is given in reals, as other integer results that leave 32 bits are.
Value VarIntDivide(const Value& a, const Value& b) {
    std::int32_t x = 0, y = 0;
    if (!IntegerOperands(a, b, x, y)) return Value::MakeNull();
    // The Null check comes first, so a Null operand gives Null even with a zero divisor.
    if (y == 0) RaiseDivByZero();
    const std::int64_t quotient = std::int64_t(x) / y;
    if (FitsInt32(quotient)) return Value::FromInteger(std::int32_t(quotient));
    return Value::FromDouble(double(quotient));
}

// Remainder with the sign of the dividend.
Value VarModulo(const Value& a, const Value& b) {
    std::int32_t x = 0, y = 0;
    if (!IntegerOperands(a, b, x, y)) return Value::MakeNull();
    if (y == 0) RaiseDivByZero();
    // The 64-bit remainder avoids the undefined 32-bit -2147483648 % -1, which gives 0 here. -7
    // MOD 2 is -1 and 7 MOD -2 is 1.
    return Value::FromInteger(std::int32_t(std::int64_t(x) % y));
}

Value VarAnd(const Value& a, const Value& b) {
    return Logical(Logic::And, a, b);
}
Value VarOr(const Value& a, const Value& b) {
    return Logical(Logic::Or, a, b);
}

// Logical not of a Boolean, Null for Null, else the bitwise not of the
// value as an integer.
Value VarNot(const Value& a) {
    if (a.IsNull()) return Value::MakeNull();
    if (a.IsBoolean()) return Value::FromBoolean(!a.BooleanPayload());
    // Any other kind goes through ToInteger, so not 5 is -6, and an Empty operand, read as 0,
    // gives -1.
    return Value::FromInteger(~a.ToInteger());
}

CompareResult VarCompare(const Value& a, const Value& b) {
    switch (ClassOf(a, b)) {
    case Empty: RaiseInvalidOperation();
    case Null:
        if (a.IsNull() && b.IsNull()) return CompareResult::Equal;
        return a.IsNull() ? CompareResult::Less : CompareResult::Greater;
    // This class includes an integer with a Boolean, compared through ToInteger, so True (-1) is
    // less than 0.
    case Integer: return CompareOrdered(a.ToInteger(), b.ToInteger());
    case Real: return CompareReals(a.ToReal(), b.ToReal());
    case Currency: return CompareOrdered(CurrencyUnitsOf(a), CurrencyUnitsOf(b));
    case Text: return CompareTexts(a, b);
    // Here the operands compare as bool, so false is below true, unlike their integer values 0 and
    // -1.
    case Boolean: return CompareOrdered(a.ToBoolean(), b.ToBoolean());
    case Date: return CompareReals(DateComparisonOperand(a), DateComparisonOperand(b));
    }
    RaiseInvalidOperation();
}

double CheckedFloat(double result) {
    if (std::isnan(result)) RaiseInvalidFloat();
    if (std::isinf(result)) RaiseOverflow();
    return result;
}

// b == 0 also matches -0.0. 0/0 and NaN/0 raise the invalid-float error, other zero divisors the
// zero-divide error, and an overflowing quotient raises through CheckedFloat.
double CheckedDivide(double a, double b) {
    if (b == 0) {
        if (a == 0 || std::isnan(a)) RaiseInvalidFloat();
        RaiseZeroDivide();
    }
    return CheckedFloat(a / b);
}

// Rounding happens before the range test, so 2147483647.4 is accepted as 2147483647 while
// 2147483647.6 raises. Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
std::int32_t RoundToInteger(double x) {
    if (std::isnan(x)) RaiseInvalidFloat();
    const double r = std::nearbyint(x);
    if (r < -2147483648.0 || r > 2147483647.0) RaiseInvalidFloat();
    return std::int32_t(r);
}

// ---- Value conversions ----------------------------------------------------

std::int32_t Value::ToInteger() const {
    switch (kind_) {
    case ValueKind::Empty: return 0;
    case ValueKind::SmallInt:
    case ValueKind::Integer:
    case ValueKind::Byte: return num_.i32;
    case ValueKind::Single: return RoundToInteger(num_.f32);
    case ValueKind::Double:
    case ValueKind::DateTime: return RoundToInteger(num_.f64);
    case ValueKind::Currency: {
        // Currency units are rounded half-even to whole units: 25000 units (2.5) give 2, and 35000
        // give 4.
        const Int128 whole = DivideHalfEven(num_.i64, CurrencyScale);
        // An int64 divided by 10000 always fits in int64, so only the 32-bit test can fail here.
        if (!FitsInt32(std::int64_t(whole))) RaiseInvalidFloat();
        return std::int32_t(whole);
    }
    case ValueKind::Boolean: return num_.b ? -1 : 0;
    case ValueKind::ByteText:
    case ValueKind::WideText: {
        std::int32_t result = 0;
        std::string scratch;
        if (!TryVariantTextToInteger(TextOf(*this, scratch), CurrentFormatSettings(), result))
            RaiseConversion();
        return result;
    }
    // Null raises ENullConversion, a different exception type from the conversion error that
    // unparsable texts raise.
    case ValueKind::Null: RaiseNullConversion();
    }
    RaiseConversion();
}

double Value::ToReal() const {
    switch (kind_) {
    case ValueKind::Empty: return 0;
    case ValueKind::SmallInt:
    case ValueKind::Integer:
    case ValueKind::Byte: return num_.i32;
    case ValueKind::Single: return num_.f32;
    case ValueKind::Double:
    case ValueKind::DateTime: return num_.f64;
    // Units are divided by the scale in doubles, so unit counts beyond 2^53 lose exactness.
    case ValueKind::Currency: return double(num_.i64) / double(CurrencyScale);
    case ValueKind::Boolean: return num_.b ? -1 : 0;
    case ValueKind::ByteText:
    case ValueKind::WideText: {
        double result = 0;
        std::string scratch;
        if (!TryVariantTextToReal(TextOf(*this, scratch), CurrentFormatSettings(), result))
            RaiseConversion();
        return result;
    }
    case ValueKind::Null: RaiseNullConversion();
    }
    RaiseConversion();
}

} // namespace ostrane
