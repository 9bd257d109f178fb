// The file a run writes.  A regular file, or a name that does not exist yet,
// is written to a temporary file in the same folder that replaces it only
// when the run has succeeded (Commit): a failed or interrupted run leaves a
// previous file byte for byte as it was, and a new name absent.  Two runs
// into one target each leave a whole file; the last to finish wins.
// Anything else ("-" for standard output, a FIFO, a device) is written as a
// stream, as it arrives.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/FileStream.h"
#include "platform/SignalCleanup.h"

namespace ostrane {

// The target name that stands for standard output.
inline constexpr std::string_view StandardOutputPath = "-";

// Whether path is written as a stream: "-", a name under /dev/ (but not
// /dev/shm/) or /proc/ (/dev/stdout and the like), or an existing file that
// is not a regular file.  Messages of such a run go to standard error.
bool IsStreamTarget(const std::string& path);

// The name of the temporary file of a target: ".<name>.ostrane-<pid>-<n>"
// beside it.  A run ended by SIGKILL may leave one behind.
std::string TemporaryNameFor(const std::string& path, long processId, unsigned attempt);

class TargetFile {
public:
    // Creates the temporary file (or opens the stream).  Failures throw
    // EFCreateError "Cannot create file <path>" with the system's reason.
    explicit TargetFile(const std::string& path);
    // Without a successful Commit the temporary file is removed.
    ~TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    FileStream& Stream() { return *stream_; }
    bool IsStream() const { return temporary_.empty(); }
    // Empty for a stream.
    const std::string& TemporaryPath() const { return temporary_; }

    // Flushes and closes the file and renames the temporary file over the
    // target.  A failure of any step throws (the system's reason attached)
    // and the temporary file goes.
    void Commit();

private:
    void CreateTemporary();
    void RemoveTemporary() noexcept;

    std::string path_; // the file replaced, symbolic links followed
    std::string name_; // as the user named it, for messages
    std::string temporary_;
    std::unique_ptr<RemoveOnSignal> removeOnSignal_;
    std::unique_ptr<FileStream> stream_;
    bool temporaryExists_ = false;
};

} // namespace ostrane
