// Files the layer makes for itself, as every system has them (on Windows
// under Wine too): a scratch file gives back what was written to it, and a
// new version takes the old file's place only once it is put there,
// leaving nothing else beside it at whatever step it stopped.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/file.h"
#include "platform/messages.h"
#include "support/temp_dir.h"

namespace quendra::platform {
namespace {

using testing::TempDir;
using Files = std::map<std::string, std::string>;

// Each object is moved out of its FileResult, and the one moved from is
// gone before the other is used: it must leave the file to its new owner.
TEST(ScratchFile, GivesBackWhatWasWrittenAndLeavesNothing) {
    TempDir dir;
    std::optional<ScratchFile> scratch;
    {
        FileResult<ScratchFile> created = ScratchFile::createBeside(dir.file("us.dat"));
        ASSERT_TRUE(created);
        scratch.emplace(std::move(created).value());
    }
    ASSERT_TRUE(scratch->write("pale "));
    ASSERT_TRUE(scratch->write("records"));
    EXPECT_EQ(scratch->size(), 12u);
    ASSERT_TRUE(scratch->rewind());
    std::string read;
    char buffer[5];
    for (FileResult<std::size_t> got = scratch->read(buffer, sizeof buffer); got && got.value() > 0;
         got = scratch->read(buffer, sizeof buffer)) {
        read.append(buffer, got.value());
    }
    EXPECT_EQ(read, "pale records");
    scratch.reset();
    EXPECT_EQ(testing::filesIn(dir.path()), Files{});
}

TEST(FileReplacement, TheOldFileStaysUntilTheNewOneIsPutInPlace) {
    const std::function<void(FileReplacement&)> dropped = [](FileReplacement&) {};
    const std::function<void(FileReplacement&)> flushedOnly = [](FileReplacement& r) { EXPECT_TRUE(r.flush()); };
    const std::function<void(FileReplacement&)> putUnflushed = [](FileReplacement& r) { EXPECT_TRUE(r.putInPlace()); };
    const std::function<void(FileReplacement&)> flushedThenPut = [](FileReplacement& r) {
        EXPECT_TRUE(r.flush());
        EXPECT_TRUE(r.putInPlace());
    };
    const std::function<void(FileReplacement&)> committed = [](FileReplacement& r) { EXPECT_TRUE(r.commit()); };
    const struct {
        const char* name;
        std::optional<std::string> before;
        const std::function<void(FileReplacement&)>& steps;
        Files after;
    } cases[] = {
        {"dropped once written", "old", dropped, {{"us.dat", "old"}}},
        {"dropped once flushed", "old", flushedOnly, {{"us.dat", "old"}}},
        {"put in place unflushed", "old", putUnflushed, {{"us.dat", "new"}}},
        {"flushed, then put in place", "old", flushedThenPut, {{"us.dat", "new"}}},
        {"committed", "old", committed, {{"us.dat", "new"}}},
        {"dropped, with no old file", std::nullopt, dropped, {}},
        {"committed, with no old file", std::nullopt, committed, {{"us.dat", "new"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("us.dat");
        if (c.before) testing::writeBytes(path, *c.before);
        {
            std::optional<FileReplacement> replacement;
            {
                FileResult<FileReplacement> begun = FileReplacement::begin(path);
                ASSERT_TRUE(begun);
                replacement.emplace(std::move(begun).value());
            }
            EXPECT_EQ(replacement->target(), path);
            ASSERT_TRUE(replacement->write("new"));
            c.steps(*replacement);
        }
        EXPECT_EQ(testing::filesIn(dir.path()), c.after);
    }
}

// What is judged before a run writes anything. A missing file whose folder
// is missing too is that folder's question, as for appending.
TEST(FileReplacement, IsJudgedBeforeAnythingIsWritten) {
    TempDir dir;
    testing::writeBytes(dir.file("us.dat"), "x");
    ASSERT_TRUE(makePrivateDirectory(dir.file("folder")));
    const struct {
        const char* name;
        std::string path;
        const char* message;
    } cases[] = {
        {"a file", dir.file("us.dat"), "fine"},
        {"a missing file", dir.file("pale.dat"), "fine"},
        {"a file in a missing folder", joinPath(dir.file("nowhere"), "us.dat"), "fine"},
        {"a folder", dir.file("folder"), "Is a directory"},
    };
    for (const auto& c : cases) EXPECT_EQ(messageOf(checkReplaceTarget(c.path)), c.message) << c.name;
    EXPECT_TRUE(FileReplacement::replaceWith(dir.file("us.dat"), "new"));
    EXPECT_EQ(testing::readBytes(dir.file("us.dat")), "new");
}

// Another run appending to the file, or judging it for appending, holds it
// with writing refused to others (on Windows) for a moment or for its whole
// run: that says nothing of whether the user may replace it, and a run that
// replaces must not fail on it before it has begun.
TEST(FileReplacement, AFileHeldByAnAppenderIsStillReplaceable) {
    TempDir dir;
    const std::string path = dir.file("us.dat");
    testing::writeBytes(path, "old\r\n");
    FileResult<AppendingFile> appender = AppendingFile::open(path);
    ASSERT_TRUE(appender);
    EXPECT_EQ(messageOf(checkReplaceTarget(path)), "fine");
}

}  // namespace
}  // namespace quendra::platform
