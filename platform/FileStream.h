// Buffered file streams with 64-bit positions.  A seek inside the current
// read buffer costs nothing; writes go through a large buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace ostrane {

class FileStream {
public:
    enum class Mode { OpenRead, Create };
    enum class Ownership { Borrowed, Owned };
    // The buffer of most streams; files read or written from end to end
    // (the table, the target) take the large one, which saves system calls,
    // while a memo file read block by block wants no more than a few blocks.
    // Larger buffers measured slower: the bytes copied in and out no longer
    // stay in the processor's cache between the copies.
    static constexpr std::size_t kDefaultBuffer = 64 * 1024;
    static constexpr std::size_t kLargeBuffer = 256 * 1024;

    // OpenRead: shared reading, EFOpenError "Cannot open file %s" on failure.
    // Create: truncates or creates, EFCreateError "Cannot create file %s".
    // Failures carry the system's reason (Exception::SystemReason).
    FileStream(const std::string& path, Mode mode, std::size_t bufferSize = kDefaultBuffer);
    // Writes to a descriptor that is already open as a Create stream does.
    // A borrowed one (standard output) is flushed but never closed; an owned
    // one is closed with the stream.
    FileStream(int descriptor, const std::string& name, Ownership ownership = Ownership::Borrowed,
               std::size_t bufferSize = kDefaultBuffer);
    ~FileStream(); // flushes; errors on this last flush are swallowed
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Reads up to count bytes; returns how many were read (short at the end
    // of the file).  A read that ends before the size the file had when it
    // was opened throws EReadError naming the file: the file shrank, and a
    // caller that zero-fills a short read must not take lost bytes for
    // zeros.  Bytes already in the read buffer are copied inline.
    std::size_t Read(void* buffer, std::size_t count) {
        if (mode_ == Mode::OpenRead && bufferFill_ - bufferPos_ >= count) {
            std::memcpy(buffer, buffer_.get() + bufferPos_, count);
            bufferPos_ += count;
            return count;
        }
        return ReadThroughFile(buffer, count);
    }
    // Reads exactly count bytes or throws EReadError "Stream read error".
    void ReadExact(void* buffer, std::size_t count);
    // Writes everything or throws EWriteError "Stream write error"
    // (EBrokenPipe when the reading end of a pipe is closed).  Bytes that
    // fit in the write buffer are copied inline.
    void Write(const void* data, std::size_t count) {
        if (HasWriteRoom(count)) {
            std::memcpy(buffer_.get() + bufferFill_, data, count);
            bufferFill_ += count;
            return;
        }
        WriteThroughBuffer(data, count);
    }
    // Writes text and then ending (a line and its separator) as two Writes
    // would; both go in with one check of the room when they fit.
    void WriteBoth(std::string_view text, std::string_view ending) {
        if (!HasWriteRoom(text.size() + ending.size())) {
            Write(text.data(), text.size());
            Write(ending.data(), ending.size());
            return;
        }
        unsigned char* out = buffer_.get() + bufferFill_;
        std::memcpy(out, text.data(), text.size());
        out += text.size();
        // A separator is one or two bytes: stored without a call.
        if (ending.size() <= 2) {
            if (!ending.empty()) out[0] = static_cast<unsigned char>(ending[0]);
            if (ending.size() == 2) out[1] = static_cast<unsigned char>(ending[1]);
        } else {
            std::memcpy(out, ending.data(), ending.size());
        }
        bufferFill_ += text.size() + ending.size();
    }
    void Flush();
    // Flushes and closes the descriptor it owns, reporting a failure of
    // either (EWriteError); the stream is unusable afterwards.
    void Close();

    std::int64_t Seek(std::int64_t offset, int whence); // SEEK_SET / SEEK_CUR / SEEK_END
    // Seek(position, SEEK_SET) that only moves the cursor when the position
    // lies in the read buffer, as it does for the next record of a loop.
    std::int64_t SeekTo(std::int64_t position) {
        if (mode_ == Mode::OpenRead && position >= bufferStart_ &&
            position <= bufferStart_ + static_cast<std::int64_t>(bufferFill_)) {
            bufferPos_ = static_cast<std::size_t>(position - bufferStart_);
            return position;
        }
        return Seek(position, SEEK_SET);
    }
    std::int64_t Position() const {
        return bufferStart_ +
               static_cast<std::int64_t>(mode_ == Mode::OpenRead ? bufferPos_ : bufferFill_);
    }
    // Read streams keep the size the file had when it was opened.
    std::int64_t Size() { return mode_ == Mode::OpenRead ? size_ : QuerySize(); }

    int Descriptor() const { return fd_; }
    const std::string& Path() const { return path_; }

private:
    std::size_t ReadThroughFile(void* buffer, std::size_t count);
    // Whether count bytes go into the write buffer as they are: an open
    // write stream with that much room left.
    bool HasWriteRoom(std::size_t count) const {
        return mode_ == Mode::Create && fd_ >= 0 && bufferSize_ - bufferFill_ >= count;
    }
    // Write's work when the bytes do not simply fit: the checks, the
    // flush, large blocks straight to the file.
    void WriteThroughBuffer(const void* data, std::size_t count);
    void FlushWrites();
    std::int64_t QuerySize(); // write streams: the file's size with the pending bytes

    std::string path_;
    int fd_ = -1;
    bool ownsDescriptor_ = true;
    Mode mode_;
    // Left uninitialised: the pages of a buffer that a small file never
    // fills are never touched, so they take no memory.
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t bufferSize_ = 0;
    std::int64_t bufferStart_ = 0; // file position of buffer_[0]
    std::size_t bufferFill_ = 0;   // valid bytes (read) / pending bytes (write)
    std::size_t bufferPos_ = 0;    // read cursor inside the buffer
    std::int64_t size_ = -1;       // read streams: the size at opening
    std::int64_t filePos_ = 0;     // the descriptor's offset (read streams)
};

// Exists and is a regular file (links followed).  Directories do not count,
// nor do pipes, sockets and devices: opening a pipe to read waits for a
// writer, so a table or memo file that is one would hang the run.
bool FileExists(const std::string& path);

} // namespace ostrane
