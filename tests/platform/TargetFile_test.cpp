// Which targets are files replaced whole and which are streams, and the
// temporary file of a target.
#include "platform/TargetFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/Exceptions.h"
#include "support/Process.h"

namespace ostrane {
namespace {

using test::TempDir;

// A fifo exists on disk but still counts as a stream, while an existing regular file, a file not
// yet made and a missing file under /dev/shm are all whole-file targets.
TEST(TargetFile, StreamsAreWhatIsNoRegularFile) {
    TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, bool> cases[] = {
        {"-", true},
        {"/dev/stdout", true},
        {"/dev/null", true},
        {"/proc/self/fd/1", true},
        {fifo, true},
        {dir.Write("old.txt", "x"), false},
        {dir.File("new.txt"), false},
        {"/dev/shm/ostrane-no-such-file.txt", false},
    };
    for (const auto& [path, stream] : cases) EXPECT_EQ(IsStreamTarget(path), stream) << path;
}

TEST(TargetFile, ATemporaryFileBesideTheTargetReplacesItOnlyWhenCommitted) {
    TempDir dir;
    const std::string target = dir.Write("out.txt", "previous");
    // The temporary name is the target's own name with a leading dot and ".ostrane-" plus the two
    // numbers appended, kept in the target's folder; a bare name stays bare, as the second check
    // shows.
    EXPECT_EQ(TemporaryNameFor(target, 42, 3), dir.File(".out.txt.ostrane-42-3"));
    EXPECT_EQ(TemporaryNameFor("out.txt", 7, 0), ".out.txt.ostrane-7-0");
    {
        // Leaving this scope without Commit must keep the old bytes and remove the temporary file,
        // so afterwards the folder holds only out.txt.
        TargetFile abandoned(target);
        abandoned.Stream().Write("half", 4);
        ASSERT_TRUE(std::filesystem::exists(abandoned.TemporaryPath()));
    }
    EXPECT_EQ(test::ReadFileBytes(target), "previous");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
    TargetFile done(target);
    done.Stream().Write("whole", 5);
    // Commit puts the written bytes in place of the target and leaves no temporary file behind.
    done.Commit();
    EXPECT_EQ(test::ReadFileBytes(target), "whole");
    EXPECT_FALSE(std::filesystem::exists(done.TemporaryPath()));
}

} // namespace
} // namespace ostrane
