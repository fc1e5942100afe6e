// The rewrite replaces the file atomically: these tests make it fail in ways
// that also fail for root, and check what is left on disk.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>

#include "keystore/keystore.h"
#include "test_files.h"

namespace quendra::keystore {
namespace {

namespace fs = testing::fs;
using testing::entriesOf;
using testing::Lines;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// The two texts differ only in Last, so saving Last=4 turns kOriginal into kEdited.
const std::string kOriginal = Lines({"[Paths]", "Source=C:\\data\\list.txt", "Last=3", ""});
const std::string kEdited = Lines({"[Paths]", "Source=C:\\data\\list.txt", "Last=4", ""});

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    // A failed stat leaves info zeroed and gives 0.
    return info.st_mode & 07777;
}

TEST(Rewrite, KeepsPermissionBits) {
    TempDir dir;
    const std::string file = dir / "settings.ini";
    writeBytes(file, kOriginal);
    ::chmod(file.c_str(), 0604);

    SaveKey(file, "Paths", "Last", "4");

    EXPECT_EQ(readBytes(file), kEdited);
    EXPECT_EQ(ModeOf(file), 0604u);
}

TEST(Rewrite, KeepsOwnerWhenRunByRoot) {
    if (!testing::runningAsRoot()) GTEST_SKIP() << "only root can give a file to another user";
    TempDir dir;
    const std::string file = dir / "settings.ini";
    writeBytes(file, kOriginal);
    // Only root can hand the file to kNobody. The test checks that the rewritten file keeps that
    // owner and group.
    ASSERT_EQ(::chown(file.c_str(), testing::kNobody, testing::kNobody), 0);

    SaveKey(file, "Paths", "Last", "4");

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, testing::kNobody);
    EXPECT_EQ(info.st_gid, testing::kNobody);
    EXPECT_EQ(readBytes(file), kEdited);
}

// link.ini -> linkTarget, which is real/settings.ini or a second link to it.
struct LinkCase {
    std::string name;
    std::string linkTarget;
    bool throughSecondLink;
    friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
};

class RewriteThroughLink : public ::testing::TestWithParam<LinkCase> {};

// Saving through the link must edit the file it resolves to and leave the link itself in place.
// The entry count of real/ shows that no temporary was left: 1 entry, or 2 with hop.ini.
TEST_P(RewriteThroughLink, UpdatesTargetAndKeepsLink) {
    const LinkCase& c = GetParam();
    TempDir dir;
    fs::create_directories(dir.path() / "real");
    const std::string target = dir / "real/settings.ini";
    const std::string link = dir / "link.ini";
    writeBytes(target, kOriginal);
    // The relative target "settings.ini" resolves against real/, where hop.ini lives.
    if (c.throughSecondLink) fs::create_symlink("settings.ini", dir / "real/hop.ini");
    fs::create_symlink(c.linkTarget, link);

    SaveKey(link, "Paths", "Last", "4");

    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), c.linkTarget);
    EXPECT_EQ(readBytes(target), kEdited);
    EXPECT_EQ(entriesOf(dir.path() / "real").size(), c.throughSecondLink ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Links, RewriteThroughLink,
                         ::testing::Values(LinkCase{"Relative", "real/settings.ini", false},
                                           LinkCase{"ChainOfLinks", "real/hop.ini", true}),
                         testing::NameOf<LinkCase>);

// The dangling link's target is created next to the link, with a new section, and the link stays a
// link.
TEST(Rewrite, FollowsDanglingLinkAndCreatesTarget) {
    TempDir dir;
    const std::string link = dir / "link.ini";
    fs::create_symlink("created.ini", link);

    SaveKey(link, "A", "x", "1");

    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readBytes(dir / "created.ini"), Lines({"[A]", "x=1", ""}));
}

TEST(Rewrite, ReadOnlyFileInWritableDirectoryStaysUnchanged) {
    TempDir dir("/tmp");
    const std::string file = dir / "settings.ini";
    writeBytes(file, kOriginal);
    // The directory is writable, so a replacement by rename would succeed. The test requires the
    // file's own read-only bits to stop the save.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    EXPECT_TRUE(testing::runAsUnprivileged([&] {
        SaveKey(file, "Paths", "Last", "4");
        return true;
    }));

    EXPECT_EQ(readBytes(file), kOriginal);
    EXPECT_EQ(entriesOf(dir.path()).size(), 1u);
}

TEST(Rewrite, UnwritableDirectoryKeepsOriginalAndLeavesNoTemporary) {
    TempDir dir("/tmp");
    const std::string file = dir / "settings.ini";
    writeBytes(file, kOriginal);
    fs::permissions(file, fs::perms::all);
    // The file is writable, but the directory lacks write permission, so no new entry can be
    // created in it.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    EXPECT_TRUE(testing::runAsUnprivileged([&] {
        SaveKey(file, "Paths", "Last", "4");
        return true;
    }));

    EXPECT_EQ(readBytes(file), kOriginal);
    EXPECT_EQ(entriesOf(dir.path()).size(), 1u);
}

// A write that fails half-way (a full disk, as seen by the process) must
// not reach the original.
TEST(Rewrite, FailedWriteKeepsOriginalAndLeavesNoTemporary) {
    TempDir dir;
    const std::string file = dir / "settings.ini";
    writeBytes(file, kOriginal);

    // kOriginal is longer than 16 bytes, so writing the new text fails part-way through.
    EXPECT_TRUE(testing::runWithFileSizeLimit(16, [&] {
        SaveKey(file, "Paths", "Last", "4");
        return true;
    }));

    EXPECT_EQ(readBytes(file), kOriginal);
    EXPECT_EQ(entriesOf(dir.path()).size(), 1u);
}

// Renaming over a device would replace the device itself; a device is
// written in place, so a full device makes the call give up.
TEST(Rewrite, DeviceIsWrittenInPlaceNotReplaced) {
    if (!testing::runningAsRoot()) GTEST_SKIP() << "making a device node needs root";
    TempDir dir;
    const std::string device = dir / "full";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "device nodes cannot be made here";
    }
    const std::string link = dir / "settings.ini";
    fs::create_symlink(device, link);

    // The save goes through a link to the device. Two entries afterwards mean the link and the
    // device are still there, with no temporary beside them.
    SaveKey(link, "A", "x", "1");

    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(entriesOf(dir.path()).size(), 2u);
}

// Nobody writes into or reads from the pipe: both calls must come back.
TEST(Rewrite, NamedPipeNeitherHangsNorIsReplaced) {
    TempDir dir;
    const std::string pipe = dir / "settings.ini";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    // The FIFO must not block either call. GetKey gives the default, and SaveKey leaves the FIFO
    // as the only entry.
    EXPECT_EQ(GetKey(pipe, "A", "x", "dflt"), "dflt");
    SaveKey(pipe, "A", "x", "1");

    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(entriesOf(dir.path()).size(), 1u);
}

}  // namespace
}  // namespace quendra::keystore
