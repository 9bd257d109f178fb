// Error classes of the program.  Every error carries a message and the name
// of its class; the entry point prints both.
#pragma once

#include "platform/Messages.h" // the texts these errors carry

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace ostrane {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }
    virtual const char* ClassName() const noexcept { return "Exception"; }

    // When a system call failed: the file and the system's reason
    // ("out.txt: No space left on device"), which the entry point shows on
    // standard error before the error line.  Empty otherwise.
    const std::string& SystemReason() const noexcept { return systemReason_; }
    void SetSystemReason(std::string reason) { systemReason_ = std::move(reason); }

private:
    std::string message_;
    std::string systemReason_;
};

#define OSTRANE_EXCEPTION_CLASS(Name, Base)                                                        \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char* ClassName() const noexcept override { return #Name; }                          \
    };

// Text-to-number and text-to-date readings, formatting limits.
OSTRANE_EXCEPTION_CLASS(EConvertError, Exception)
// Conversions and operations of Value.
OSTRANE_EXCEPTION_CLASS(EVariantError, Exception)
// Indexed access outside a list.
OSTRANE_EXCEPTION_CLASS(EListError, Exception)
// Integer division by zero.
OSTRANE_EXCEPTION_CLASS(EDivByZero, Exception)
// Floating-point errors.
OSTRANE_EXCEPTION_CLASS(EZeroDivide, Exception)
OSTRANE_EXCEPTION_CLASS(EInvalidOp, Exception)
OSTRANE_EXCEPTION_CLASS(EOverflow, Exception)
// Streams.
OSTRANE_EXCEPTION_CLASS(EFOpenError, Exception)
OSTRANE_EXCEPTION_CLASS(EFCreateError, Exception)
OSTRANE_EXCEPTION_CLASS(EReadError, Exception)
OSTRANE_EXCEPTION_CLASS(EWriteError, Exception)
// A write to a pipe whose reader has gone (SIGPIPE ignored).
OSTRANE_EXCEPTION_CLASS(EBrokenPipe, EWriteError)
// An allocation the program refuses or cannot get.
OSTRANE_EXCEPTION_CLASS(EOutOfMemory, Exception)
// A file that is no dBase table.
OSTRANE_EXCEPTION_CLASS(EDBFError, Exception)
// A database output that SQLite refused.
OSTRANE_EXCEPTION_CLASS(ESQLiteError, Exception)
// The framework's file checks and the expression engine's errors.
OSTRANE_EXCEPTION_CLASS(EQzIFileException, Exception)
OSTRANE_EXCEPTION_CLASS(EQzIParseException, Exception)

#undef OSTRANE_EXCEPTION_CLASS

// A conversion of Null (a blank field) to a number, a date or a truth value.
// It is an EVariantError by name and message; its own type lets the filter
// tell that a blank value caused the failure.
class ENullConversion : public EVariantError {
public:
    using EVariantError::EVariantError;
};

// Texts that operations build (joins, padding, replacing) stay within this
// many bytes, so that a filter can neither allocate without end nor spend
// seconds per record on one value; no sensible filter builds more.
inline constexpr std::size_t MaxBuiltTextLength = std::size_t(1) << 24;
// Raises EOutOfMemory "Out of memory" for a built text longer than the limit.
void RequireBuiltTextLength(std::size_t length);

// "<file>: <the system's text for errorNumber>", the form of SystemReason.
std::string FileReason(std::string_view file, int errorNumber);

// Replaces the first "%s" or "%d" of a message pattern by a text.
std::string FormatMessage(std::string_view pattern, std::string_view argument);

} // namespace ostrane
