// The POSIX file layer on plain files of every kind: what it refuses
// before writing and in which words, how it reads, and what its atomic
// rewrite leaves. Permission bits do not stop root, so the cases about
// them run as the unprivileged user nobody.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "platform/file.h"
#include "platform/messages.h"
#include "support/child_process.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace quendra::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct KindCase {
    const char* name;
    std::function<bool(const std::string& path)> make;  // false: cannot be made here
    const char* appendTarget;                           // checkAppendTarget's answer
    const char* source;                                 // checkSource's answer
};

const KindCase kKinds[] = {
    {"missing", [](const std::string&) { return true; }, "fine", "No such file or directory"},
    {"empty file", [](const std::string& p) { return ::close(::creat(p.c_str(), 0644)) == 0; }, "fine", "is empty"},
    {"file",
     [](const std::string& p) {
         testing::writeBytes(p, "x");
         return true;
     },
     "fine", "fine"},
    {"directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, "Is a directory",
     "is a directory"},
    {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, "is not a regular file",
     "is not a regular file"},
    {"socket", testing::makeSocket, "is not a regular file", "is not a regular file"},
    {"block device", testing::makeBlockDevice, "is not a regular file", "is not a regular file"},
    {"link to /dev/null", [](const std::string& p) { return ::symlink("/dev/null", p.c_str()) == 0; }, "fine",
     "is not a regular file"},
    {"dangling link", [](const std::string& p) { return ::symlink("nowhere", p.c_str()) == 0; }, "fine",
     "No such file or directory"},
};

TEST(FilePosix, EachKindOfFileIsJudgedWithoutBeingOpenedForWriting) {
    for (const KindCase& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        TempDir dir;
        const std::string path = dir.file("us.dat");
        if (!kind.make(path)) {
            std::printf("skipped %s: cannot be made here\n", kind.name);
            continue;
        }
        EXPECT_EQ(messageOf(checkAppendTarget(path)), kind.appendTarget);
        EXPECT_EQ(messageOf(checkSource(path)), kind.source);
    }
}

// What only permission bits refuse, judged as nobody: a read-only file to
// append to, a source nobody may read, a folder nobody may write, and a
// folder that could not be made in one.
TEST(FilePosix, PermissionsAreJudgedAsTheUser) {
    TempDir dir = TempDir::reachableByEveryone();
    testing::writeBytes(dir.file("read-only.dat"), "x");
    ::chmod(dir.file("read-only.dat").c_str(), 0444);
    testing::writeBytes(dir.file("secret.inf"), "x");
    ::chmod(dir.file("secret.inf").c_str(), 0);
    const bool judged = testing::runAsUnprivileged([&] {
        return messageOf(checkAppendTarget(dir.file("read-only.dat"))) == "Permission denied" &&
               messageOf(checkSource(dir.file("secret.inf"))) == "Permission denied" &&
               messageOf(checkWritableDirectory(dir.str())) == "is not writable: Permission denied" &&
               messageOf(checkDirectoryCreation(dir.file("new/folder"))) == "Permission denied" &&
               messageOf(makePrivateDirectory(dir.file("new/folder"))) == "Permission denied";
    });
    EXPECT_TRUE(judged);
    EXPECT_FALSE(fs::exists(dir.file("new")));
}

// /dev/null takes records as a file would and never ends inside a line; a
// directory opens for reading and fails at its first read.
TEST(FilePosix, DevicesAndDirectories) {
    TempDir dir;
    EXPECT_FALSE(endsInsideALine("/dev/null"));
    FileResult<SequentialFile> directory = SequentialFile::open(dir.str());
    ASSERT_TRUE(directory) << "a directory opens for reading";
    char buffer[4];
    EXPECT_EQ(std::move(directory).value().read(buffer, 4).error().message, "Is a directory");
}

// The rewrite puts a new file in the old one's place: a link stays a link
// to the rewritten file, the permission bits stay, no temporary file is
// left, and a device is written in place.
TEST(FilePosix, RewriteReplacesTheFileALinkNamesAndKeepsItsMode) {
    TempDir dir;
    const std::string target = dir.file("settings.ini");
    testing::writeBytes(target, "old");
    ::chmod(target.c_str(), 0640);
    ASSERT_EQ(::symlink("settings.ini", dir.file("link.ini").c_str()), 0);
    ASSERT_TRUE(rewriteWhole(dir.file("link.ini"), "new text"));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.ini")));
    EXPECT_EQ(testing::readBytes(target), "new text");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "the file and its link, no temporary file";
    EXPECT_TRUE(rewriteWhole("/dev/null", "to nowhere"));
    const FileResult<std::string> read = readWholeCreating(dir.file("created.ini"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), "");
    EXPECT_TRUE(fs::exists(dir.file("created.ini")));
}

}  // namespace
}  // namespace quendra::platform
