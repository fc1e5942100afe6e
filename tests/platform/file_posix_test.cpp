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
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <set>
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

// Links as a run meets them: appending follows them as the system does,
// replacing puts the new file where they lead; both are judged before
// anything is written, and a refusal names the file the link leads to.
// The cases a permission bit decides run as nobody.
TEST(FilePosix, LinksAreJudgedWhereTheyLead) {
    TempDir dir = TempDir::reachableByEveryone();
    ::chmod(dir.str().c_str(), 0777);
    const std::string readOnly = dir.file("read-only"), sticky = dir.file("sticky");
    fs::create_directory(readOnly);
    testing::writeBytes(readOnly + "/us.dat", "x");
    ::chmod((readOnly + "/us.dat").c_str(), 0666);
    ::chmod(readOnly.c_str(), 0555);
    fs::create_directory(sticky);
    testing::writeBytes(sticky + "/us.dat", "x");  // root's, writable by all
    ::chmod((sticky + "/us.dat").c_str(), 0666);
    ::chmod(sticky.c_str(), 01777);
    fs::create_directory(dir.file("out"));
    ::chmod(dir.file("out").c_str(), 0777);
    const struct {
        const char* name;
        std::string linksTo;  // from out/us.dat
        std::string append, replace;
    } cases[] = {
        {"dangling, into a missing folder", dir.file("nowhere/us.dat"),
         "links to " + dir.file("nowhere/us.dat") + ": No such file or directory",
         "links to " + dir.file("nowhere/us.dat") + ": No such file or directory"},
        {"dangling, into a folder that takes it", "../us.dat", "fine", "fine"},
        {"dangling, into a read-only folder", readOnly + "/new.dat",
         "links to " + readOnly + "/new.dat: no new file can be made in " + readOnly + ": Permission denied",
         "links to " + readOnly + "/new.dat: no new file can be made in " + readOnly + ": Permission denied"},
        {"to a writable file in a read-only folder", readOnly + "/us.dat", "fine",
         "links to " + readOnly + "/us.dat: no new file can be made in " + readOnly + ": Permission denied"},
        {"to another user's file in a sticky folder", sticky + "/us.dat", "fine",
         "links to " + sticky + "/us.dat: another user owns it, in " + sticky +
             ", where only a file's owner may replace it"},
        {"a loop", "us.dat", "Too many levels of symbolic links", "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = dir.file("out/us.dat");
        fs::remove(link);
        ASSERT_EQ(::symlink(c.linksTo.c_str(), link.c_str()), 0);
        const bool judged = testing::runAsUnprivileged([&] {
            const std::string append = messageOf(checkAppendTarget(link)),
                              replace = messageOf(checkReplaceTarget(link));
            if (append != c.append || replace != c.replace) {
                std::fprintf(stderr, "append: %s\nreplace: %s\n", append.c_str(), replace.c_str());
                return false;
            }
            return true;
        });
        EXPECT_TRUE(judged);
    }
}

TEST(FilePosix, FollowLinksLeadsWhereWritingWould) {
    TempDir dir;
    fs::create_directory(dir.file("a"));
    ASSERT_EQ(::symlink("a/second", dir.file("first").c_str()), 0);
    ASSERT_EQ(::symlink("../target.dat", dir.file("a/second").c_str()), 0);
    EXPECT_EQ(followLinks(dir.file("first")).value(), dir.file("a/../target.dat")) << "dangling, relative, chained";
    testing::writeBytes(dir.file("plain.dat"), "x");
    EXPECT_EQ(followLinks(dir.file("plain.dat")).value(), dir.file("plain.dat"));
    EXPECT_EQ(followLinks(dir.file("missing.dat")).value(), dir.file("missing.dat"));
    ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
    EXPECT_EQ(followLinks(dir.file("loop")).error().message, "Too many levels of symbolic links");
}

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
