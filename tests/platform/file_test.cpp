#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"

namespace quendra::platform {
namespace {

TEST(JoinPath, OneSeparatorBetween) {
    const std::string s(1, kPathSeparator);
    const struct {
        std::string dir, name, joined;
    } cases[] = {
        {"dir", "us.dat", "dir" + s + "us.dat"},
        {"dir" + s, "us.dat", "dir" + s + "us.dat"},
        {"", "us.dat", "us.dat"},
#ifdef _WIN32
        {"C:/data/", "us.dat", "C:/data/us.dat"},
        {"C:\\", "us.dat", "C:\\us.dat"},
#else
        {"/", "us.dat", "/us.dat"},
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(joinPath(c.dir, c.name), c.joined) << c.dir;
}

TEST(WithTrailingSeparator, AddsOneWhereThereIsNone) {
    const std::string s(1, kPathSeparator);
    EXPECT_EQ(withTrailingSeparator("dir"), "dir" + s);
    EXPECT_EQ(withTrailingSeparator("dir" + s), "dir" + s);
    EXPECT_EQ(withTrailingSeparator(""), "");
#ifdef _WIN32
    EXPECT_EQ(withTrailingSeparator("C:/data/"), "C:/data/");
    EXPECT_EQ(withTrailingSeparator("C:\\Program Files\\Quendra"), "C:\\Program Files\\Quendra\\");
    EXPECT_EQ(withTrailingSeparator("C:\\"), "C:\\");
#endif
}

TEST(FileResult, CarriesAValueOrWhyNot) {
    const FileResult<int> value = 7;
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(value.value(), 7);
    const FileResult<int> failed = FileError{"is not a regular file"};
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "is not a regular file");
    EXPECT_FALSE(failed.error().opening);
    const FileStatus done;
    EXPECT_TRUE(done.ok());
    const FileStatus refused = FileError{"Permission denied", true};
    EXPECT_TRUE(refused.error().opening);
}

}  // namespace
}  // namespace quendra::platform
