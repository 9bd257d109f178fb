// Buffered POSIX file streams with 64-bit positions.
//
// Read streams: buffer_ holds bufferFill_ bytes read from file position
// bufferStart_; the cursor is bufferPos_.  A seek inside that window only moves
// the cursor; any other seek empties the buffer, and the next read seeks the
// descriptor first.  Write streams: buffer_ holds bufferFill_ pending bytes
// that belong at bufferStart_; the descriptor's offset is always bufferStart_.
#include "platform/FileStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exceptions.h"

namespace ostrane {

namespace {

[[noreturn]] void ThrowReadError() {
    throw EReadError(std::string(msg::StreamReadError));
}
// The file ended before the size it had when it was opened: someone cut it
// while it was read, and what it held there is gone.
[[noreturn]] void ThrowFileShrank(const std::string& path) {
    throw EReadError(FormatMessage(msg::FileShrank, path));
}
// A failed write of path: errorNumber 0 when the system reported no error
// (a write that wrote nothing).  EPIPE means nobody reads the pipe any more.
[[noreturn]] void ThrowWriteError(const std::string& path, int errorNumber) {
    if (errorNumber == EPIPE) throw EBrokenPipe(std::string(msg::StreamWriteError));
    EWriteError error{std::string(msg::StreamWriteError)};
    error.SetSystemReason(FileReason(path, errorNumber == 0 ? EIO : errorNumber));
    throw error;
}

template <class Error>
[[noreturn]] void ThrowOpenError(std::string_view pattern, const std::string& path,
                                 int errorNumber) {
    Error error{FormatMessage(pattern, path)};
    error.SetSystemReason(FileReason(path, errorNumber));
    throw error;
}

} // namespace

FileStream::FileStream(const std::string& path, Mode mode, std::size_t bufferSize)
    : path_(path), mode_(mode) {
    if (mode == Mode::OpenRead) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        int reason = errno;
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode))) {
            reason = S_ISDIR(st.st_mode) ? EISDIR : errno;
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ < 0) ThrowOpenError<EFOpenError>(msg::CannotOpenFile, path, reason);
        // The size at opening: what the file held when the run began.
        size_ = static_cast<std::int64_t>(st.st_size);
    } else {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) ThrowOpenError<EFCreateError>(msg::CannotCreateFile, path, errno);
    }
    buffer_ = std::make_unique_for_overwrite<unsigned char[]>(bufferSize);
    bufferSize_ = bufferSize;
}

FileStream::FileStream(int descriptor, const std::string& name, Ownership ownership,
                       std::size_t bufferSize)
    : path_(name), fd_(descriptor), ownsDescriptor_(ownership == Ownership::Owned),
      mode_(Mode::Create) {
    buffer_ = std::make_unique_for_overwrite<unsigned char[]>(bufferSize);
    bufferSize_ = bufferSize;
}

FileStream::~FileStream() {
    if (fd_ < 0) return;
    if (mode_ != Mode::OpenRead) {
        try {
            FlushWrites();
        } catch (...) {
            // Callers that care call Flush() first.
        }
    }
    if (ownsDescriptor_) ::close(fd_);
}

std::size_t FileStream::ReadThroughFile(void* buffer, std::size_t count) {
    if (mode_ != Mode::OpenRead) ThrowReadError();
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        std::size_t available = bufferFill_ - bufferPos_;
        if (available > 0) {
            std::size_t n = available < count - done ? available : count - done;
            std::memcpy(out + done, buffer_.get() + bufferPos_, n);
            bufferPos_ += n;
            done += n;
            continue;
        }
        // The buffer is used up: refill it from the current position, or read
        // a large remainder straight into the caller's memory.
        const std::int64_t position = bufferStart_ + static_cast<std::int64_t>(bufferPos_);
        if (position != filePos_) {
            if (::lseek(fd_, position, SEEK_SET) < 0) ThrowReadError();
            filePos_ = position;
        }
        const bool direct = count - done >= bufferSize_;
        unsigned char* target = direct ? out + done : buffer_.get();
        const std::size_t want = direct ? count - done : bufferSize_;
        ssize_t n;
        do {
            n = ::read(fd_, target, want);
        } while (n < 0 && errno == EINTR);
        if (n < 0) ThrowReadError();
        filePos_ = position + n;
        if (direct) {
            bufferStart_ = position + n;
            bufferFill_ = 0;
            bufferPos_ = 0;
            done += static_cast<std::size_t>(n);
        } else {
            bufferStart_ = position;
            bufferFill_ = static_cast<std::size_t>(n);
            bufferPos_ = 0;
        }
        if (n == 0) {
            if (position < size_) ThrowFileShrank(path_);
            break; // end of file
        }
    }
    return done;
}

void FileStream::ReadExact(void* buffer, std::size_t count) {
    if (Read(buffer, count) != count) ThrowReadError();
}

void FileStream::WriteThroughBuffer(const void* data, std::size_t count) {
    if (mode_ == Mode::OpenRead || fd_ < 0) ThrowWriteError(path_, EBADF);
    const auto* in = static_cast<const unsigned char*>(data);
    // Write took the bytes that fit.
    FlushWrites();
    if (count >= bufferSize_) {
        bufferFill_ = 0;
        // Large blocks bypass the buffer.
        std::size_t done = 0;
        while (done < count) {
            ssize_t n = ::write(fd_, in + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ThrowWriteError(path_, n < 0 ? errno : 0);
            done += static_cast<std::size_t>(n);
            bufferStart_ += n;
        }
        return;
    }
    std::memcpy(buffer_.get(), in, count);
    bufferFill_ = count;
}

void FileStream::Flush() {
    if (mode_ != Mode::OpenRead) FlushWrites();
}

void FileStream::Close() {
    if (fd_ < 0) return;
    if (mode_ != Mode::OpenRead) FlushWrites();
    if (!ownsDescriptor_) return;
    const int fd = fd_;
    fd_ = -1;
    // Some file systems report a failed write only here; the descriptor is
    // gone either way, so close is not retried.
    if (::close(fd) != 0 && mode_ != Mode::OpenRead && errno != EINTR)
        ThrowWriteError(path_, errno);
}

void FileStream::FlushWrites() {
    std::size_t done = 0;
    while (done < bufferFill_) {
        ssize_t n = ::write(fd_, buffer_.get() + done, bufferFill_ - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int reason = n < 0 ? errno : 0;
            // The pending bytes are lost; a later flush does not retry them.
            bufferStart_ += static_cast<std::int64_t>(done);
            bufferFill_ = 0;
            ThrowWriteError(path_, reason);
        }
        done += static_cast<std::size_t>(n);
    }
    bufferStart_ += static_cast<std::int64_t>(done);
    bufferFill_ = 0;
}

std::int64_t FileStream::Seek(std::int64_t offset, int whence) {
    std::int64_t target;
    switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = Position() + offset; break;
    case SEEK_END: target = Size() + offset; break;
    default: return -1;
    }
    if (target < 0) return -1;
    if (mode_ == Mode::OpenRead) {
        if (target >= bufferStart_ &&
            target <= bufferStart_ + static_cast<std::int64_t>(bufferFill_)) {
            bufferPos_ = static_cast<std::size_t>(target - bufferStart_);
        } else {
            bufferStart_ = target;
            bufferFill_ = 0;
            bufferPos_ = 0;
        }
        return target;
    }
    FlushWrites();
    if (::lseek(fd_, target, SEEK_SET) < 0) return -1;
    bufferStart_ = target;
    return target;
}

std::int64_t FileStream::QuerySize() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ThrowWriteError(path_, errno);
    std::int64_t end = Position();
    return static_cast<std::int64_t>(st.st_size) > end ? static_cast<std::int64_t>(st.st_size)
                                                       : end;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace ostrane
