// Which folder holds the single-instance lock. Another user must not be able
// to provide it: each case prepares the shared temporary folder as root (the
// other user), then asks as the ordinary user nobody.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "ui/qt/lock_directory.h"

namespace {

namespace fs = std::filesystem;
using quendra::testing::kNobody;
using quendra::testing::TempDir;
using quendra::ui::lockDirectoryFor;
using quendra::ui::LockPlaces;

enum class Found { Nothing, OwnPrivateFolder, SomeoneElsesFolder, SymbolicLink, OwnFolderOthersMayWrite };
enum class Chosen { TempFolder, CacheFolder };

struct LockCase {
    const char* name;
    Found found;  // what stands at <tmp>/quendra-<uid> before the start
    Chosen chosen;
};

// Only an absent folder or one owned by the user with mode 0700 keeps the lock in the temporary
// folder; each other state makes the choice fall to home/.cache/quendra.
const LockCase kCases[] = {
    {"NothingThere", Found::Nothing, Chosen::TempFolder},
    {"OwnPrivateFolder", Found::OwnPrivateFolder, Chosen::TempFolder},
    {"SquattedByAnotherUser", Found::SomeoneElsesFolder, Chosen::CacheFolder},
    {"SymbolicLinkInItsPlace", Found::SymbolicLink, Chosen::CacheFolder},
    {"FolderOfTheWrongMode", Found::OwnFolderOthersMayWrite, Chosen::CacheFolder},
};

class LockDirectory : public ::testing::TestWithParam<LockCase> {
protected:
    void SetUp() override {
        // Handing folders to another uid and switching to that uid both need root, so the case is
        // skipped otherwise.
        if (!quendra::testing::runningAsRoot()) GTEST_SKIP() << "acting as two users needs root";
        fs::create_directory(tmp);
        // Everyone may create entries in tmp, which is what lets root place a folder under the
        // user's name; the sticky bit stops users from removing each other's entries.
        fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);  // as /tmp is
        // home and elsewhere belong to the user, so the unprivileged run can create
        // home/.cache/quendra and the link target is a folder of the user's own.
        for (const auto& dir : {home, elsewhere}) {
            fs::create_directory(dir);
            chownToNobody(dir);
        }
    }

    // lchown changes a symbolic link itself rather than its target.
    static void chownToNobody(const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0); }

    void prepare(Found found) const {
        switch (found) {
            case Found::Nothing:
                break;
            case Found::OwnPrivateFolder:
                fs::create_directory(shared);
                fs::permissions(shared, fs::perms::owner_all);
                chownToNobody(shared);
                break;
            case Found::SomeoneElsesFolder:
                fs::create_directory(shared);
                // Made by root with mode 0777: owned by someone else and writable by all.
                fs::permissions(shared, fs::perms::all);
                break;
            case Found::SymbolicLink:
                // Even to a folder of the user's own: whoever made the link
                // can point it elsewhere at any time.
                fs::create_directory_symlink(elsewhere, shared);
                break;
            case Found::OwnFolderOthersMayWrite:
                fs::create_directory(shared);
                // Owned by the user, yet mode 0777 still lets others write into it.
                fs::permissions(shared, fs::perms::all);
                chownToNobody(shared);
                break;
        }
    }

    TempDir scratch = TempDir::reachableByEveryone();
    fs::path tmp = scratch.path() / "tmp";
    fs::path home = scratch.path() / "home";
    fs::path elsewhere = scratch.path() / "elsewhere";
    // The per-user name the choice looks for first: tmp/quendra-<uid>.
    fs::path shared = tmp / ("quendra-" + std::to_string(kNobody));
};

TEST_P(LockDirectory, OnlyAFolderPrivateToTheUserIsUsed) {
    const LockCase& c = GetParam();
    prepare(c.found);
    const fs::path expected = c.chosen == Chosen::TempFolder ? shared : home / ".cache" / "quendra";
    // The runtime directory is left empty, so the choice falls between the temporary folder and
    // the cache folder.
    const LockPlaces places{kNobody, "", tmp.string(), (home / ".cache").string()};
    // The choice and the checks run in the child as the user; lstat does not follow links, so a
    // link standing where the folder should be fails S_ISDIR, and the mode must be exactly 0700.
    const bool chosenAsExpected = quendra::testing::runAsUnprivileged([&] {
        const std::string chosen = lockDirectoryFor(places);
        struct stat info {};
        return chosen == expected.string() && ::lstat(chosen.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
               (info.st_mode & 0777) == 0700 && info.st_uid == kNobody;
    });
    EXPECT_TRUE(chosenAsExpected) << "expected " << expected;
}

INSTANTIATE_TEST_SUITE_P(WhatStandsInTheTemporaryFolder, LockDirectory, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// runtime starts at 0700 and is chosen; once opened to 0777 it is passed over, and
// tmp/quendra-<uid> is used instead.
TEST(LockDirectoryChoice, APrivateRuntimeDirectoryComesFirstAndAnOpenOneIsPassedOver) {
    TempDir scratch;
    const fs::path runtime = scratch.path() / "runtime", tmp = scratch.path() / "tmp";
    fs::create_directory(runtime);
    fs::create_directory(tmp);
    fs::permissions(runtime, fs::perms::owner_all);
    const LockPlaces places{::getuid(), runtime.string(), tmp.string(), ""};
    EXPECT_EQ(lockDirectoryFor(places), runtime.string());

    fs::permissions(runtime, fs::perms::all);
    EXPECT_EQ(lockDirectoryFor(places), (tmp / ("quendra-" + std::to_string(::getuid()))).string());
}

TEST(LockDirectoryChoice, NoPlaceAtAllGivesNothing) {
    TempDir scratch;
    const fs::path file = scratch.path() / "file";
    quendra::testing::writeBytes(file, "x");
    // Both the temporary and the cache place name a regular file and no runtime directory is
    // given, so no folder can be used and the empty string comes back.
    EXPECT_EQ(lockDirectoryFor(LockPlaces{::getuid(), "", file.string(), file.string()}), "");
}

}  // namespace
