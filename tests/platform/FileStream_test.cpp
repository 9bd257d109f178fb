/*
 * Tests FileStream, a buffered file that is opened either for reading (OpenRead) or for writing
 * (Create, which truncates). It tracks a position and a size, moves with Seek and SeekTo, and
 * writes out with Flush and Close. Failures throw EFOpenError, EFCreateError, EReadError or
 * EWriteError. A fixture gives each test a fresh temporary directory and removes it afterward. The
 * tests cover transfers larger than the buffer, seeks within and beyond the loaded data, a file
 * cut short while open, write errors, WriteBoth with an 8-byte buffer, use in the wrong direction,
 * and FileExists.
 */
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/FileStream.h"

namespace ostrane {
namespace {

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place; ASSERT in SetUp ends the test if the directory
        // cannot be made.
        char dirTemplate[] = "/tmp/ostrane-fs-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        dir_ = dirTemplate;
    }
    // Removes the directory and everything the test wrote into it through the shell.
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::string Path(const char* name) const { return dir_ + "/" + name; }

    std::string dir_;
};

TEST_F(FileStreamTest, WriteThenRead) {
    const std::string path = Path("a.bin");
    std::string data;
    for (int i = 0; i < 200000; ++i) data.push_back(static_cast<char>(i * 7));
    {
        FileStream out(path, FileStream::Mode::Create);
        out.Write(data.data(), 10);
        out.Write(data.data() + 10, 100000); // larger than the buffer
        out.Write(data.data() + 100010, data.size() - 100010);
        // Position already counts bytes still held in the buffer, before any Flush.
        EXPECT_EQ(out.Position(), static_cast<std::int64_t>(data.size()));
        out.Flush();
        EXPECT_EQ(out.Size(), static_cast<std::int64_t>(data.size()));
    }
    FileStream in(path, FileStream::Mode::OpenRead);
    EXPECT_EQ(in.Size(), static_cast<std::int64_t>(data.size()));
    std::string back(data.size(), '\0');
    in.ReadExact(back.data(), 5);
    in.ReadExact(back.data() + 5, 150000);
    // Only 49995 bytes remain (200000 - 150005), so Read returns that count instead of the million
    // asked.
    EXPECT_EQ(in.Read(back.data() + 150005, 1000000), data.size() - 150005);
    EXPECT_EQ(back, data);
    char c;
    // At the end of the file, Read returns 0 and does not throw, while ReadExact throws EReadError
    // for any shortfall.
    EXPECT_EQ(in.Read(&c, 1), 0u);
    EXPECT_THROW(in.ReadExact(&c, 1), EReadError);
}

// A read short of the size at opening means the file was cut meanwhile;
// a read that runs past that size is short, as at any end of file.
TEST_F(FileStreamTest, AFileThatShrinksWhileOpenFailsTheRead) {
    // The file is written in full, then a read loads the buffer before the file is cut.
    const std::string path = Path("shrinks.bin");
    const std::string data(300000, 'x');
    {
        FileStream out(path, FileStream::Mode::Create);
        out.Write(data.data(), data.size());
    }
    FileStream in(path, FileStream::Mode::OpenRead);
    std::string back(1000, '\0');
    in.ReadExact(back.data(), back.size()); // fills the buffer from the start
    ASSERT_EQ(truncate(path.c_str(), 100000), 0);
    // Size still reports the length at opening, not the new 100000 bytes.
    EXPECT_EQ(in.Size(), 300000);
    // At 299990 the stream expects 10 bytes before its end of file, but the file now ends at
    // 100000, so the read throws and the error names the file.
    in.Seek(299990, SEEK_SET);
    try {
        in.Read(back.data(), 20);
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Stream read error: " + path + " is shorter than when it was opened");
    }
    // Through the direct route too, for a read larger than the buffer.
    in.Seek(50000, SEEK_SET);
    std::string large(200000, '\0');
    EXPECT_THROW(in.Read(large.data(), large.size()), EReadError);

    // A fresh stream takes the new length, so at 99990 it returns the 10 bytes left without an
    // error.
    FileStream reopened(path, FileStream::Mode::OpenRead);
    reopened.Seek(99990, SEEK_SET);
    EXPECT_EQ(reopened.Read(back.data(), 20), 10u);
}

TEST_F(FileStreamTest, SeekInsideBuffer) {
    const std::string path = Path("b.bin");
    {
        FileStream out(path, FileStream::Mode::Create);
        // Byte i holds i % 251, so the value read at any position shows where the stream really
        // was.
        for (int i = 0; i < 100000; ++i) {
            unsigned char b = static_cast<unsigned char>(i % 251);
            out.Write(&b, 1);
        }
    }
    FileStream in(path, FileStream::Mode::OpenRead);
    unsigned char b = 0;
    in.ReadExact(&b, 1);
    EXPECT_EQ(in.Seek(1000, SEEK_SET), 1000);
    in.ReadExact(&b, 1);
    EXPECT_EQ(b, 1000 % 251);
    // From position 1001, -501 lands on 500.
    EXPECT_EQ(in.Seek(-501, SEEK_CUR), 500);
    in.ReadExact(&b, 1);
    EXPECT_EQ(b, 500 % 251);
    // -1 from the end is the last byte, 99999.
    EXPECT_EQ(in.Seek(-1, SEEK_END), 99999);
    in.ReadExact(&b, 1);
    EXPECT_EQ(b, 99999 % 251);
    EXPECT_EQ(in.Seek(70000, SEEK_SET), 70000); // outside the window: reloads
    in.ReadExact(&b, 1);
    EXPECT_EQ(b, 70000 % 251);
    EXPECT_EQ(in.Position(), 70001);
    // A target before the start returns -1 and leaves the position at 70001.
    EXPECT_EQ(in.Seek(-1, SEEK_SET), -1);
    EXPECT_EQ(in.Position(), 70001);
    // Seeking past the end succeeds, and the following read returns 0 bytes.
    EXPECT_EQ(in.Seek(200000, SEEK_SET), 200000); // past the end: reads nothing
    EXPECT_EQ(in.Read(&b, 1), 0u);
}

// Records read one after the other with SeekTo, as the record loop does,
// across buffer refills, the last one cut short; then jumps back and ahead.
TEST_F(FileStreamTest, RecordLoopWithSeekTo) {
    const std::string path = Path("records.bin");
    std::string data;
    for (int i = 0; i < 300001; ++i) data.push_back(static_cast<char>(i * 13 + i / 97));
    {
        FileStream out(path, FileStream::Mode::Create);
        out.Write(data.data(), data.size());
    }
    FileStream in(path, FileStream::Mode::OpenRead);
    // A 263-byte offset keeps record starts off round multiples of the lengths, which range from 1
    // byte to over 65536.
    const std::size_t header = 263;
    for (std::size_t length : {1u, 82u, 4000u, 65536u, 70001u}) {
        std::string record(length, '\0');
        for (std::size_t at = header; at < data.size(); at += length) {
            ASSERT_EQ(in.SeekTo(static_cast<std::int64_t>(at)), static_cast<std::int64_t>(at));
            const std::size_t got = in.Read(record.data(), length);
            // The last record is short: with length 70001, the records start at 263, 70264,
            // 140265, 210266 and 280267, and the last gets 300001 - 280267 = 19734 bytes.
            const std::size_t expected = std::min(length, data.size() - at);
            ASSERT_EQ(got, expected) << length << " " << at;
            ASSERT_EQ(record.compare(0, got, data, at, got), 0) << length << " " << at;
            ASSERT_EQ(in.Position(), static_cast<std::int64_t>(at + got));
        }
    }
    // Jumps backward and forward across buffer loads, ending at 300001, the end of the file, where
    // a read returns 0.
    for (std::size_t at : {5u, 299999u, 70000u, 69999u, 0u, 300001u}) {
        char b = 0;
        ASSERT_EQ(in.SeekTo(static_cast<std::int64_t>(at)), static_cast<std::int64_t>(at));
        const std::size_t got = in.Read(&b, 1);
        EXPECT_EQ(got, at < data.size() ? 1u : 0u) << at;
        if (got == 1) {
            EXPECT_EQ(b, data[at]) << at;
        }
    }
    // SeekTo rejects a negative target with -1, as Seek does.
    EXPECT_EQ(in.SeekTo(-1), -1);
}

TEST_F(FileStreamTest, SeekWhileWriting) {
    const std::string path = Path("c.bin");
    {
        FileStream out(path, FileStream::Mode::Create);
        out.Write("hello world", 11);
        // Seeking back to 0 and writing 'J' overwrites the 'h'.
        EXPECT_EQ(out.Seek(0, SEEK_SET), 0);
        out.Write("J", 1);
        // The end is 11, counting bytes written but not yet flushed.
        EXPECT_EQ(out.Seek(0, SEEK_END), 11);
        out.Write("!", 1);
    }
    FileStream in(path, FileStream::Mode::OpenRead);
    // Zeroed so that std::string(buf) stops after the 12 bytes read.
    char buf[16] = {};
    EXPECT_EQ(in.Read(buf, sizeof buf), 12u);
    EXPECT_EQ(std::string(buf), "Jello world!");
}

TEST_F(FileStreamTest, OpenErrors) {
    try {
        FileStream in(Path("missing.dbf"), FileStream::Mode::OpenRead);
        ADD_FAILURE();
    } catch (const EFOpenError& e) {
        // The message includes the full path that failed.
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + Path("missing.dbf"));
    }
    // A directory cannot be opened for reading either.
    EXPECT_THROW(FileStream(dir_, FileStream::Mode::OpenRead), EFOpenError);
    try {
        // Creating fails when the parent directory does not exist, and it throws EFCreateError
        // rather than EFOpenError.
        FileStream out(Path("no/such/dir.txt"), FileStream::Mode::Create);
        ADD_FAILURE();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + Path("no/such/dir.txt"));
    }
}

TEST_F(FileStreamTest, CreateTruncates) {
    const std::string path = Path("d.txt");
    {
        FileStream out(path, FileStream::Mode::Create);
        out.Write("long content", 12);
    }
    {
        FileStream out(path, FileStream::Mode::Create);
        out.Write("ab", 2);
    }
    FileStream in(path, FileStream::Mode::OpenRead);
    // Create truncates, so only the two new bytes remain.
    EXPECT_EQ(in.Size(), 2);
}

TEST_F(FileStreamTest, WriteErrorIsReported) {
    // /dev/full opens but fails every write for lack of space; the test is skipped where it is not
    // writable.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    FileStream out("/dev/full", FileStream::Mode::Create);
    out.Write("abc", 3); // buffered
    try {
        // The buffered bytes fail when Flush writes them, and the error is reported there.
        out.Flush();
        ADD_FAILURE() << "no error";
    } catch (const EWriteError& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
    std::vector<char> big(200000, 'x');
    // A 200000-byte write fails within the Write call itself.
    EXPECT_THROW(out.Write(big.data(), big.size()), EWriteError);
    out.Write("abc", 3); // the destructor's flush fails silently
}

// A line and its separator land as two writes would put them, whether both
// fit in the buffer, only part does, or the line alone outgrows it.
TEST_F(FileStreamTest, WriteBothWritesTheTextThenTheEnding) {
    const std::string path = Path("lines.txt");
    const std::pair<std::string, std::string> lines[] = {
        {"abcdef", "\r\n"},    // exactly the 8-byte buffer
        {"", "\n"},            // an empty line
        {"abcdefg", "\r\n"},   // the ending no longer fits
        {"0123456789", "\n"},  // longer than the buffer
        {"xy", ""},            // no ending
        {"ab", "<*>"},         // a longer ending
        {"abcde", "--END--!"}, // text and ending together past the buffer
    };
    std::string expected;
    {
        // The third argument sets the 8-byte buffer, so the rows below fall on both sides of its
        // capacity.
        FileStream out(path, FileStream::Mode::Create, 8);
        for (const auto& [text, ending] : lines) {
            out.WriteBoth(text, ending);
            expected += text + ending;
            // After each call, Position has advanced by exactly the text plus its ending.
            EXPECT_EQ(out.Position(), std::int64_t(expected.size())) << text;
        }
        // After Close, both WriteBoth and Write throw EWriteError.
        out.Close();
        EXPECT_THROW(out.WriteBoth("a", "\n"), EWriteError);
        EXPECT_THROW(out.Write("a", 1), EWriteError);
    }
    FileStream in(path, FileStream::Mode::OpenRead);
    // The read asks for one byte more than was written, so any extra byte in the file would show
    // up in the comparison.
    std::string back(expected.size() + 1, '\0');
    back.resize(in.Read(back.data(), back.size()));
    EXPECT_EQ(back, expected);
    // WriteBoth on a stream opened for reading throws as Write does.
    EXPECT_THROW(in.WriteBoth("a", "\n"), EWriteError);
}

TEST_F(FileStreamTest, WrongDirection) {
    const std::string path = Path("e.txt");
    FileStream out(path, FileStream::Mode::Create);
    char c;
    // Reading from a Create stream throws EReadError, and writing to an OpenRead stream throws
    // EWriteError.
    EXPECT_THROW(out.Read(&c, 1), EReadError);
    FileStream in(path, FileStream::Mode::OpenRead);
    EXPECT_THROW(in.Write("x", 1), EWriteError);
}

TEST_F(FileStreamTest, FileExists) {
    const std::string path = Path("f.txt");
    EXPECT_FALSE(FileExists(path));
    { FileStream out(path, FileStream::Mode::Create); }
    EXPECT_TRUE(FileExists(path));
    // FileExists is false for a directory and for an empty path, and true only once the file has
    // been created.
    EXPECT_FALSE(FileExists(dir_));
    EXPECT_FALSE(FileExists(""));
}

} // namespace
} // namespace ostrane
