#include "converter/TargetSafety.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "dbase/QzDBF.h"
#include "platform/AsciiCase.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/TargetFile.h"

namespace ostrane {
namespace {

// Files a table reads beside it (same base name, any letter case).
constexpr std::string_view CompanionExtensions[] = {".dbt", ".fpt", ".smt", ".cpg"};
// Files that hold tables, memo texts, database containers or indexes.
constexpr std::string_view DataExtensions[] = {".dbf", ".dbt", ".fpt", ".smt", ".dbc",
                                               ".dct", ".cdx", ".mdx", ".ndx", ".idx"};
// Enough of a file's start to find a header's descriptor terminator.
constexpr std::size_t HeaderSniffSize = 64 * 1024;

struct FileId {
    dev_t Device;
    ino_t Inode;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> IdOfPath(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

std::optional<FileId> IdOfDescriptor(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

struct PathParts {
    std::string Folder; // with its trailing slash
    std::string Name;
};

PathParts SplitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {"./", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool HasExtensionOf(std::string_view name, std::span<const std::string_view> extensions) {
    for (std::string_view extension : extensions) {
        if (name.size() > extension.size() &&
            EqualsIgnoreCaseAscii(name.substr(name.size() - extension.size()), extension))
            return true;
    }
    return false;
}

// The names of the files a table reads beside it, letter case ignored:
// <stem>.dbt, .fpt, .smt, .cpg, and for a HyperSix table the bare stem.
class CompanionNames {
public:
    CompanionNames(const std::string& tableName, bool bareStem) : bareStem_(bareStem) {
        const std::size_t dot = tableName.rfind('.');
        stem_ = dot == std::string::npos ? tableName : tableName.substr(0, dot);
    }
    bool Matches(std::string_view name) const {
        if (name.size() < stem_.size() ||
            !EqualsIgnoreCaseAscii(name.substr(0, stem_.size()), stem_))
            return false;
        const std::string_view extension = name.substr(stem_.size());
        if (bareStem_ && extension.empty()) return true;
        for (std::string_view companion : CompanionExtensions) {
            if (EqualsIgnoreCaseAscii(extension, companion)) return true;
        }
        return false;
    }

private:
    std::string stem_;
    bool bareStem_;
};

// A HyperSix table may read its memo from the table's name without extension.
bool IsHyperSixTable(const FileStream& source) {
    unsigned char signature = 0;
    return pread(source.Descriptor(), &signature, 1, 0) == 1 &&
           VersionFromSignature(signature) == HyperSix;
}

// Whether an existing file starts like a table.  A file that cannot be read
// is left to the creation of the target to judge.
bool StartsLikeTable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    std::array<std::uint8_t, HeaderSniffSize> bytes{};
    struct stat st {};
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = ::pread(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    return got > 0 && LooksLikeTableHeader(std::span(bytes.data(), std::size_t(got)), st.st_size);
}

// The source itself, or a file it reads beside it under any spelling or
// link; a new name that would become such a file counts too.
bool IsReadByTheRun(const FileStream& source, const std::string& sourceName,
                    const std::string& targetName, const std::optional<FileId>& targetId) {
    const PathParts table = SplitPath(sourceName);
    const PathParts target = SplitPath(targetName);
    const CompanionNames companions(table.Name, IsHyperSixTable(source));
    if (IdOfPath(table.Folder) == IdOfPath(target.Folder) && companions.Matches(target.Name))
        return true;
    if (!targetId) return false;
    if (targetId == IdOfDescriptor(source.Descriptor())) return true;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(table.Folder.c_str()), closedir);
    while (dir) {
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) break;
        if (companions.Matches(entry->d_name) && targetId == IdOfPath(table.Folder + entry->d_name))
            return true;
    }
    return false;
}

bool HoldsTableData(const std::string& targetName) {
    return HasExtensionOf(SplitPath(targetName).Name, DataExtensions) ||
           StartsLikeTable(targetName);
}

} // namespace

void EnsureTargetIsSafe(const FileStream& source, const std::string& sourceName,
                        const std::string& targetName) {
    if (IsStreamTarget(targetName)) return;
    const std::optional<FileId> targetId = IdOfPath(targetName);
    std::string_view why;
    if (IsReadByTheRun(source, sourceName, targetName, targetId))
        why = ": the run reads this file; a target never replaces one";
    else if (targetId && HoldsTableData(targetName))
        why = ": it holds a table's data; a target never replaces a table, memo, container or "
              "index file";
    if (why.empty()) return;
    EFCreateError error{FormatMessage(msg::CannotCreateFile, targetName)};
    error.SetSystemReason(targetName + std::string(why));
    throw error;
}

} // namespace ostrane
