#include "platform/TargetFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/Exceptions.h"

namespace ostrane {
namespace {

// Devices and the process's own descriptors (/dev/stdout may be a file
// opened for appending, which replacing would empty); /dev/shm holds
// ordinary files.
constexpr std::string_view StreamFolders[] = {"/dev/", "/proc/"};
constexpr std::string_view FileFolders[] = {"/dev/shm/"};
constexpr unsigned MaxAttempts = 1000;

[[noreturn]] void ThrowCannotCreate(const std::string& path, int errorNumber) {
    EFCreateError error{FormatMessage(msg::CannotCreateFile, path)};
    error.SetSystemReason(FileReason(path, errorNumber));
    throw error;
}

// A symbolic link is followed, so that the file it names is replaced and
// the link stays.  A dangling link is replaced itself.
std::string ResolvedTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

} // namespace

bool IsStreamTarget(const std::string& path) {
    if (path == StandardOutputPath) return true;
    const auto inside = [&path](std::string_view folder) {
        return std::string_view(path).starts_with(folder);
    };
    if (std::none_of(std::begin(FileFolders), std::end(FileFolders), inside) &&
        std::any_of(std::begin(StreamFolders), std::end(StreamFolders), inside))
        return true;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

std::string TemporaryNameFor(const std::string& path, long processId, unsigned attempt) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(0, nameStart);
    name.append(".").append(path, nameStart).append(".ostrane-");
    name.append(std::to_string(processId)).append("-").append(std::to_string(attempt));
    return name;
}

TargetFile::TargetFile(const std::string& path) : path_(ResolvedTarget(path)), name_(path) {
    if (path == StandardOutputPath) {
        stream_ = std::make_unique<FileStream>(STDOUT_FILENO, path);
    } else if (IsStreamTarget(path)) {
        stream_ =
            std::make_unique<FileStream>(path, FileStream::Mode::Create, FileStream::kLargeBuffer);
    } else {
        CreateTemporary();
    }
}

TargetFile::~TargetFile() {
    stream_.reset(); // closes the descriptor before the name goes
    RemoveTemporary();
}

// The temporary file is created with the target's permissions: those of
// the file it replaces, else what the umask leaves of 0666.  Signals wait
// until it is registered for removal.
void TargetFile::CreateTemporary() {
    struct stat previous {};
    const bool replaces = ::stat(path_.c_str(), &previous) == 0;
    // A file its owner protected from writing stays protected: renaming
    // over it would get round that.
    if (replaces && ::access(path_.c_str(), W_OK) != 0) ThrowCannotCreate(name_, errno);
    const SignalsHeld held;
    for (unsigned attempt = 0; attempt < MaxAttempts; ++attempt) {
        const std::string name = TemporaryNameFor(path_, long(::getpid()), attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue; // left by an earlier run
        if (fd < 0) ThrowCannotCreate(name_, errno);
        temporary_ = name;
        temporaryExists_ = true;
        removeOnSignal_ = std::make_unique<RemoveOnSignal>(temporary_);
        // Failures name the target, the file the user knows.
        stream_ = std::make_unique<FileStream>(fd, name_, FileStream::Ownership::Owned,
                                               FileStream::kLargeBuffer);
        if (replaces) ::fchmod(fd, previous.st_mode & 07777);
        return;
    }
    ThrowCannotCreate(name_, EEXIST);
}

void TargetFile::RemoveTemporary() noexcept {
    if (!temporaryExists_) return;
    ::unlink(temporary_.c_str());
    temporaryExists_ = false;
    removeOnSignal_.reset();
}

void TargetFile::Commit() {
    // Standard output is only flushed; a stream the run opened is closed,
    // and a failing close fails the run as for a file.
    try {
        stream_->Close();
    } catch (...) {
        RemoveTemporary();
        throw;
    }
    if (IsStream()) return;
    const SignalsHeld held;
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int reason = errno;
        RemoveTemporary();
        ThrowCannotCreate(name_, reason);
    }
    temporaryExists_ = false; // it is the target now
    removeOnSignal_.reset();
}

} // namespace ostrane
