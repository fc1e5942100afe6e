// The lock every Quendra run takes on its region folder: who may hold it
// beside whom, that it goes with its holder, and that it leaves nothing in
// the folder. Each attempt runs on a thread of its own, as another run would
// (on Windows a thread that holds the lock may take it again).

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "platform/folder_lock.h"
#include "support/temp_dir.h"
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quendra::platform {
namespace {

using Kind = FolderLock::Kind;
using testing::TempDir;

// Whether another run could take the lock on folder now.
bool freeFor(const std::string& folder, Kind kind) {
    return std::async(std::launch::async,
                      [&] {
                          FileResult<std::optional<FolderLock>> taken = FolderLock::tryTake(folder, kind);
                          return taken.ok() && taken.value().has_value();
                      })
        .get();
}

TEST(FolderLock, WhoMayHoldItBesideWhom) {
#ifdef _WIN32
    constexpr bool kSharedBesideShared = false;  // every holder has it alone
#else
    constexpr bool kSharedBesideShared = true;
#endif
    const struct {
        Kind held, wanted;
        bool granted;
    } cases[] = {
        {Kind::Shared, Kind::Shared, kSharedBesideShared},
        {Kind::Shared, Kind::Exclusive, false},
        {Kind::Exclusive, Kind::Shared, false},
        {Kind::Exclusive, Kind::Exclusive, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        FileResult<std::optional<FolderLock>> held = FolderLock::tryTake(dir.str(), c.held);
        ASSERT_TRUE(held.ok() && held.value()) << held.error().message;
        EXPECT_TRUE(held.value()->held());
        EXPECT_EQ(freeFor(dir.str(), c.wanted), c.granted)
            << static_cast<int>(c.held) << " held, " << static_cast<int>(c.wanted) << " wanted";
        held.value().reset();
        EXPECT_TRUE(freeFor(dir.str(), c.wanted)) << "free again once its holder lets it go";
        EXPECT_TRUE(testing::filesIn(dir.path()).empty());
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing left in the folder";
    }
}

// Every path to one folder finds the same lock.
TEST(FolderLock, AnotherPathToTheFolderFindsTheSameLock) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    const std::string roundabout = (dir.path() / "sub" / "..").string();
    FileResult<std::optional<FolderLock>> held = FolderLock::tryTake(dir.str(), Kind::Exclusive);
    ASSERT_TRUE(held.ok() && held.value());
    EXPECT_FALSE(freeFor(roundabout, Kind::Exclusive));
}

TEST(FolderLock, AMissingFolderCannotBeLocked) {
    TempDir dir;
    const FileResult<std::optional<FolderLock>> attempt = FolderLock::tryTake(dir.file("missing"), Kind::Shared);
    ASSERT_FALSE(attempt.ok());
    EXPECT_EQ(attempt.error().message, "No such file or directory");
}

#ifndef _WIN32
// A holder killed by SIGKILL lets the lock go with it.
TEST(FolderLock, GoesWithAKilledHolder) {
    TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        auto held = FolderLock::tryTake(dir.str(), Kind::Exclusive);
        const char taken = held.ok() && held.value() ? 'y' : 'n';
        (void)::write(ready[1], &taken, 1);
        ::pause();
        ::_exit(0);
    }
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');
    EXPECT_FALSE(freeFor(dir.str(), Kind::Shared));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(freeFor(dir.str(), Kind::Exclusive));
    ::close(ready[0]);
    ::close(ready[1]);
}
#endif

}  // namespace
}  // namespace quendra::platform
