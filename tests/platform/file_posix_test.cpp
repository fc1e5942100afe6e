// The POSIX file layer on files of every kind: what it appends and cuts
// back, what it refuses before writing and in which words, and what its
// atomic rewrite leaves. Permission bits do not stop root, so the cases
// about them run as the unprivileged user nobody.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "platform/file.h"
#include "support/child_process.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace quendra::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string messageOf(const FileStatus& status) {
    return status ? std::string("fine") : status.error().message;
}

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

TEST(FilePosix, AppendCreatesThenAppends) {
    TempDir dir;
    const std::string path = dir.file("pale.dat");
    ASSERT_TRUE(appendWhole(path, "one\r\n"));
    ASSERT_TRUE(appendWhole(path, "two\r\n"));
    EXPECT_EQ(testing::readBytes(path), "one\r\ntwo\r\n");
    const FileStatus intoDirectory = appendWhole(dir.str(), "x");
    ASSERT_FALSE(intoDirectory);
    EXPECT_EQ(intoDirectory.error().message, "Is a directory");
    EXPECT_TRUE(intoDirectory.error().opening);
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

TEST(FilePosix, EndsInsideALine) {
    const struct {
        const char* bytes;
        bool inside;
    } cases[] = {{"", false}, {"a", true}, {"a\r", false}, {"a\n", false}, {"a\r\n", false}, {"a\r\nb", true}};
    for (const auto& c : cases) {
        TempDir dir;
        testing::writeBytes(dir.file("us.dat"), c.bytes);
        EXPECT_EQ(endsInsideALine(dir.file("us.dat")), c.inside) << ::testing::PrintToString(c.bytes);
    }
    TempDir dir;
    EXPECT_FALSE(endsInsideALine(dir.file("missing")));
    EXPECT_FALSE(endsInsideALine(dir.str()));
    EXPECT_FALSE(endsInsideALine("/dev/null"));
}

TEST(FilePosix, RegularFileSize) {
    TempDir dir;
    testing::writeBytes(dir.file("us.dat"), "12345");
    const FileResult<std::uint64_t> size = regularFileSize(dir.file("us.dat"));
    ASSERT_TRUE(size);
    EXPECT_EQ(size.value(), 5u);
    EXPECT_EQ(regularFileSize(dir.str()).error().message, "is not a regular file");
    EXPECT_EQ(regularFileSize(dir.file("missing")).error().message, "No such file or directory");
}

TEST(FilePosix, PrivateDirectoriesAndWhetherTheyCanBeMade) {
    TempDir dir;
    const std::string deep = dir.file("a/b/c");
    EXPECT_TRUE(checkDirectoryCreation(deep));
    ASSERT_TRUE(makePrivateDirectory(deep));
    for (const char* made : {"a", "a/b", "a/b/c"}) {
        EXPECT_EQ(fs::status(dir.file(made)).permissions(), fs::perms::owner_all) << made;
    }
    EXPECT_TRUE(makePrivateDirectory(deep)) << "a folder that is there";
    EXPECT_TRUE(checkWritableDirectory(deep));

    testing::writeBytes(dir.file("file"), "");
    EXPECT_EQ(messageOf(checkDirectoryCreation(dir.file("file"))), "is not a directory");
    EXPECT_EQ(messageOf(makePrivateDirectory(dir.file("file"))), "is not a directory");
    EXPECT_EQ(messageOf(checkDirectoryCreation(dir.file("file/below"))), "Not a directory");
    EXPECT_EQ(messageOf(makePrivateDirectory(dir.file("file/below"))), "Not a directory");
    EXPECT_EQ(messageOf(checkWritableDirectory(dir.file("file"))), "is not a directory");
    EXPECT_EQ(messageOf(checkWritableDirectory(dir.file("missing"))), "No such file or directory");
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
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "the file and its link, no temporary file";
    EXPECT_TRUE(rewriteWhole("/dev/null", "to nowhere"));
    const FileResult<std::string> read = readWholeCreating(dir.file("created.ini"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), "");
    EXPECT_TRUE(fs::exists(dir.file("created.ini")));
}

TEST(FilePosix, SequentialReadsAndItsFailures) {
    TempDir dir;
    testing::writeBytes(dir.file("codelist.inf"), "0123456789");
    FileResult<SequentialFile> opened = SequentialFile::open(dir.file("codelist.inf"));
    ASSERT_TRUE(opened);
    SequentialFile file = std::move(opened).value();
    char buffer[4];
    std::string read;
    for (FileResult<std::size_t> got = file.read(buffer, 4); got && got.value() > 0; got = file.read(buffer, 4)) {
        read.append(buffer, got.value());
    }
    EXPECT_EQ(read, "0123456789");
    const FileResult<SequentialFile> missing = SequentialFile::open(dir.file("missing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory");
    EXPECT_TRUE(missing.error().opening);
    FileResult<SequentialFile> directory = SequentialFile::open(dir.str());
    ASSERT_TRUE(directory) << "a directory opens for reading";
    EXPECT_EQ(std::move(directory).value().read(buffer, 4).error().message, "Is a directory");
}

}  // namespace
}  // namespace quendra::platform
