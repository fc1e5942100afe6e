// Files the POSIX file layer makes for itself: new versions through a
// dangling link, files with no name while they are written, and what a
// killed program left behind.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/file.h"
#include "support/temp_dir.h"

namespace quendra::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A new version written through a dangling link makes the file the link
// names, and the link stays.
TEST(FilePosix, AReplacementWritesThroughADanglingLink) {
    TempDir dir;
    fs::create_directory(dir.file("elsewhere"));
    ASSERT_EQ(::symlink("elsewhere/us.dat", dir.file("us.dat").c_str()), 0);
    ASSERT_TRUE(FileReplacement::replaceWith(dir.file("us.dat"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir.file("us.dat")));
    EXPECT_EQ(testing::readBytes(dir.file("elsewhere/us.dat")), "new");
}

// Files of the program's own have no name while it works with them, so a
// program killed meanwhile leaves none.
TEST(FilePosix, ScratchFilesAndNewVersionsHaveNoName) {
    TempDir dir;
    testing::writeBytes(dir.file("us.dat"), "old");
    FileResult<ScratchFile> scratch = ScratchFile::createBeside(dir.file("us.dat"));
    ASSERT_TRUE(scratch);
    ASSERT_TRUE(scratch.value().write("records"));
    FileResult<FileReplacement> replacement = FileReplacement::begin(dir.file("us.dat"));
    ASSERT_TRUE(replacement);
    ASSERT_TRUE(replacement.value().write("new"));
    EXPECT_EQ(testing::filesIn(dir.path()).size(), 1u) << "only us.dat is seen while both are written";
    ASSERT_TRUE(scratch.value().rewind());
    char read[16];
    EXPECT_EQ(scratch.value().read(read, sizeof read).value(), 7u);
    EXPECT_EQ(std::string(read, 7), "records");
    ASSERT_TRUE(replacement.value().commit());
    EXPECT_EQ(testing::filesIn(dir.path()), (std::map<std::string, std::string>{{"us.dat", "new"}}));
}

// What a killed program left beside a file goes once that program is gone;
// what a running one holds, and every other file, stays.
TEST(FilePosix, AbandonedScratchFilesAreRemoved) {
    TempDir dir;
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string abandoned = ".us.dat." + std::to_string(gone) + ".0";
    const std::string running = ".us.dat." + std::to_string(::getppid()) + ".3";
    for (const std::string& name : {abandoned, running, std::string(".us.dat.backup"), std::string("us.dat"),
                                    ".pale.dat." + std::to_string(gone) + ".1"}) {
        testing::writeBytes(dir.file(name), "x");
    }
    removeAbandonedScratchFiles(dir.file("us.dat"));
    std::set<std::string> left;
    for (const auto& [name, bytes] : testing::filesIn(dir.path())) left.insert(name);
    EXPECT_EQ(left,
              (std::set<std::string>{".pale.dat." + std::to_string(gone) + ".1", ".us.dat.backup", running, "us.dat"}));
}

}  // namespace
}  // namespace quendra::platform
