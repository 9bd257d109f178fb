// Value to text and to truth value; ToInteger / ToReal live with
// the operators in ValueOps.cpp.
#include "platform/Value.h"

#include <cstring>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/NumberFormat.h"
#include "platform/TextToValue.h"

namespace ostrane {

namespace {

// Texts without a truth value and kinds outside the switch throw EVariantError, while Null throws
// ENullConversion with the same message, so a caller can tell the two apart by exception type.
[[noreturn]] void ThrowInvalidConversion() {
    throw EVariantError(std::string(msg::InvalidVariantTypeConversion));
}

[[noreturn]] void ThrowNullConversion() {
    throw ENullConversion(std::string(msg::InvalidVariantTypeConversion));
}

} // namespace

// Built through AppendText, so both methods always produce the same text.
std::string Value::ToText() const {
    std::string result;
    AppendText(result);
    return result;
}

// SmallInt, Integer and Byte share the widened 32-bit payload their setters store, so one integer
// writer serves all three.
void Value::AppendText(std::string& out) const {
    switch (kind_) {
    case ValueKind::Empty:
    case ValueKind::Null: return;
    case ValueKind::SmallInt:
    case ValueKind::Integer:
    case ValueKind::Byte: AppendInteger(out, num_.i32); return;
    case ValueKind::Single:
        // Seven significant digits keep a float's own digits: 0.1f, which as a double is
        // 0.100000001490116…, is written as 0.1.
        AppendGeneralFloat(out, num_.f32, 7, CurrentFormatSettings().DecimalSeparator);
        return;
    case ValueKind::Double:
        AppendGeneralFloat(out, num_.f64, 15, CurrentFormatSettings().DecimalSeparator);
        return;
    case ValueKind::Currency:
        // The payload counts ten-thousandths, so 15000 units are written as 1.5.
        AppendCurrency(out, num_.i64, CurrentFormatSettings().DecimalSeparator);
        return;
    case ValueKind::DateTime: AppendDateTimeText(out, num_.f64, CurrentFormatSettings()); return;
    case ValueKind::Boolean: out.append(num_.b ? "True" : "False"); return;
    case ValueKind::WideText: {
        std::string ansi;
        Utf16ToAnsi(wide_, ansi);
        out.append(ansi);
        return;
    }
    case ValueKind::ByteText: out.append(text_); return;
    }
}

// Numbers are true when they are nonzero, and texts are read with the current format settings.
bool Value::ToBoolean() const {
    switch (kind_) {
    case ValueKind::Boolean: return num_.b;
    case ValueKind::Empty: return false;
    case ValueKind::SmallInt:
    case ValueKind::Integer:
    case ValueKind::Byte: return num_.i32 != 0;
    // NaN compares unequal to 0, so a NaN payload gives true.
    case ValueKind::Single: return num_.f32 != 0;
    case ValueKind::Double:
    case ValueKind::DateTime: return num_.f64 != 0;
    case ValueKind::Currency: return num_.i64 != 0;
    case ValueKind::ByteText: {
        bool result = false;
        if (!TryVariantTextToBoolean(text_, CurrentFormatSettings(), result))
            ThrowInvalidConversion();
        return result;
    }
    case ValueKind::WideText: {
        std::string ansi;
        Utf16ToAnsi(wide_, ansi);
        bool result = false;
        if (!TryVariantTextToBoolean(ansi, CurrentFormatSettings(), result))
            ThrowInvalidConversion();
        return result;
    }
    case ValueKind::Null: ThrowNullConversion();
    }
    // Reached only for a kind value outside the enumerators.
    ThrowInvalidConversion();
}

// Kinds must match first, so an Integer 1 and a SmallInt 1 are not the same.
bool Value::SameAs(const Value& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
    case ValueKind::Empty:
    case ValueKind::Null: return true;
    case ValueKind::SmallInt:
    case ValueKind::Integer:
    case ValueKind::Byte: return num_.i32 == other.num_.i32;
    // Comparing bytes means two NaNs match only when their bit patterns are identical.
    case ValueKind::Single: return std::memcmp(&num_.f32, &other.num_.f32, sizeof(float)) == 0;
    case ValueKind::Double:
    case ValueKind::DateTime: return std::memcmp(&num_.f64, &other.num_.f64, sizeof(double)) == 0;
    case ValueKind::Currency: return num_.i64 == other.num_.i64;
    case ValueKind::Boolean: return num_.b == other.num_.b;
    case ValueKind::WideText: return wide_ == other.wide_;
    case ValueKind::ByteText: return text_ == other.text_;
    }
    return false;
}

} // namespace ostrane
