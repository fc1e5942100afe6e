// Appending on POSIX systems: a FIFO nobody reads, a write the file-size
// limit stops half way, and a held file that another program moves,
// deletes or replaces.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/file.h"
#include "platform/messages.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace quendra::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// An append never waits for a FIFO's reader: with none it fails at once.
// (The check before a run refuses a FIFO whether it has a reader or not.)
TEST(FilePosix, AppendToAFifoNobodyReadsFailsAtOnce) {
    TempDir dir;
    const std::string fifo = dir.file("us.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const FileStatus alone = appendWhole(fifo, "record");
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().message, "is not a regular file");
    EXPECT_TRUE(alone.error().opening);
    EXPECT_EQ(messageOf(checkAppendTarget(fifo)), "is not a regular file");
}

// A write the file-size limit stops half way is cut back: the file keeps
// exactly what it held.
TEST(FilePosix, AFailedAppendIsCutBack) {
    TempDir dir;
    const std::string path = dir.file("pale.dat");
    testing::writeBytes(path, "kept\r\n");
    const bool cutBack = testing::runWithFileSizeLimit(100, [&] {
        const FileStatus appended = appendWhole(path, std::string(1000, 'x'));
        return !appended && !appended.error().opening && appended.error().message == "File too large";
    });
    EXPECT_TRUE(cutBack);
    EXPECT_EQ(testing::readBytes(path), "kept\r\n");
}

// Appends reach the file only while the path still names it.
TEST(FilePosix, AnAppendingFileKnowsWhenItWasMovedOrDeleted) {
    const struct {
        const char* name;
        std::function<void(const std::string& path)> change;
        bool stillThere;
    } cases[] = {
        {"left alone", [](const std::string&) {}, true},
        {"moved", [](const std::string& path) { fs::rename(path, path + ".moved"); }, false},
        {"deleted", [](const std::string& path) { fs::remove(path); }, false},
        {"replaced by a new file",
         [](const std::string& path) {
             testing::writeBytes(path + ".new", "x");
             fs::rename(path + ".new", path);
         },
         false},
        {"written by another program", [](const std::string& path) { testing::writeBytes(path, "theirs"); }, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.file("us.dat");
        FileResult<AppendingFile> file = AppendingFile::open(path);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file.value().append("one\r\n"));
        c.change(path);
        EXPECT_EQ(file.value().stillAt(path), c.stillThere) << c.name;
        EXPECT_TRUE(file.value().close()) << c.name;
    }
}

}  // namespace
}  // namespace quendra::platform
