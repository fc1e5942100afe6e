// Folders and links on POSIX systems: private folders and whether they can
// be made, and links judged and followed where writing would lead. The
// cases a permission bit decides run as nobody.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/messages.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace quendra::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The layer's own refusals start in lower case ("is not a directory"), while the system's words
// for an errno keep their capital ("Not a directory"); the cases below depend on that difference.
TEST(FilePosix, PrivateDirectoriesAndWhetherTheyCanBeMade) {
    TempDir dir;
    const std::string deep = dir.file("a/b/c");
    EXPECT_TRUE(checkDirectoryCreation(deep));
    // Makes every missing level of a/b/c, not only the last.
    ASSERT_TRUE(makePrivateDirectory(deep));
    for (const char* made : {"a", "a/b", "a/b/c"}) {
        // Each level made, not only the deepest, must come out owner-only (0700).
        EXPECT_EQ(fs::status(dir.file(made)).permissions(), fs::perms::owner_all) << made;
    }
    // Making a folder that already exists counts as success.
    EXPECT_TRUE(makePrivateDirectory(deep)) << "a folder that is there";
    EXPECT_TRUE(checkWritableDirectory(deep));

    testing::writeBytes(dir.file("file"), "");
    // The path itself is a plain file, so the layer names the fault.
    EXPECT_EQ(messageOf(checkDirectoryCreation(dir.file("file"))), "is not a directory");
    EXPECT_EQ(messageOf(makePrivateDirectory(dir.file("file"))), "is not a directory");
    // Going below a plain file fails in the system call, so its ENOTDIR text comes back.
    EXPECT_EQ(messageOf(checkDirectoryCreation(dir.file("file/below"))), "Not a directory");
    EXPECT_EQ(messageOf(makePrivateDirectory(dir.file("file/below"))), "Not a directory");
    EXPECT_EQ(messageOf(checkWritableDirectory(dir.file("file"))), "is not a directory");
    EXPECT_EQ(messageOf(checkWritableDirectory(dir.file("missing"))), "No such file or directory");
}

// Links as a run meets them: appending follows them as the system does,
// replacing puts the new file where they lead; both are judged before
// anything is written, and a refusal names the file the link leads to.
// The cases a permission bit decides run as nobody.
TEST(FilePosix, LinksAreJudgedWhereTheyLead) {
    // The folder's bits are opened to 0777 on the next line as well, so that nobody can make files
    // here and reach every folder below.
    TempDir dir = TempDir::reachableByEveryone();
    ::chmod(dir.str().c_str(), 0777);
    // The read-only folder holds a file anyone may write: appending to it works, but replacing it
    // needs a new file in the folder.
    const std::string readOnly = dir.file("read-only"), sticky = dir.file("sticky");
    fs::create_directory(readOnly);
    testing::writeBytes(readOnly + "/us.dat", "x");
    ::chmod((readOnly + "/us.dat").c_str(), 0666);
    ::chmod(readOnly.c_str(), 0555);
    fs::create_directory(sticky);
    // When the tests run as root, this file is root's; the sticky bit then lets nobody write to it
    // but not replace it.
    testing::writeBytes(sticky + "/us.dat", "x");  // root's, writable by all
    ::chmod((sticky + "/us.dat").c_str(), 0666);
    ::chmod(sticky.c_str(), 01777);
    fs::create_directory(dir.file("out"));
    ::chmod(dir.file("out").c_str(), 0777);
    const struct {
        const char* name;
        // A relative target resolves from out/, so "../us.dat" lands in the 0777 folder.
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
        // The link name is reused for each case, and symlink fails on an existing name.
        fs::remove(link);
        ASSERT_EQ(::symlink(c.linksTo.c_str(), link.c_str()), 0);
        const bool judged = testing::runAsUnprivileged([&] {
            const std::string append = messageOf(checkAppendTarget(link)),
                              replace = messageOf(checkReplaceTarget(link));
            // The child can only pass back a bool, so both messages go to stderr to show what
            // differed.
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
    // The chain is joined without normalizing: first leads to a/second, which leads to
    // ../target.dat, giving dir/a/../target.dat even though target.dat is missing.
    EXPECT_EQ(followLinks(dir.file("first")).value(), dir.file("a/../target.dat")) << "dangling, relative, chained";
    testing::writeBytes(dir.file("plain.dat"), "x");
    EXPECT_EQ(followLinks(dir.file("plain.dat")).value(), dir.file("plain.dat"));
    // A path that is not a link, or does not exist, comes back unchanged.
    EXPECT_EQ(followLinks(dir.file("missing.dat")).value(), dir.file("missing.dat"));
    ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
    // A link to itself fails with the system's ELOOP text.
    EXPECT_EQ(followLinks(dir.file("loop")).error().message, "Too many levels of symbolic links");
}

}  // namespace
}  // namespace quendra::platform
