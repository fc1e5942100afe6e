// The engine on Windows: region file names under a directory that ends with
// "\", region files that cannot be written, and paths outside ASCII.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

#include "conversion/conversion_run.h"
#include "conversion/region_file_writer.h"
#include "conversion_test_support.h"

namespace quendra::conversion {
namespace {

namespace fs = std::filesystem;
using testing::FakeHost;
using testing::TempDir;

const fs::path kTwoGames = fs::path(QUENDRA_CONVERSION_FIXTURES) / "two_games";
// Zoë\Список, in UTF-8.
const std::string kNonAsciiFolders = "Zo\xC3\xAB\\\xD0\xA1\xD0\xBF\xD0\xB8\xD1\x81\xD0\xBE\xD0\xBA";

TEST(AppDirWin32, EndsWithBackslash) {
    const struct {
        std::string dir, appDir;
    } cases[] = {
        {"C:\\Program Files\\Quendra", "C:\\Program Files\\Quendra\\"},
        {"C:\\Tools\\", "C:\\Tools\\"},
        {"C:\\", "C:\\"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(withTrailingSeparator(c.dir), c.appDir) << c.dir;
}

struct UnwritableCase {
    std::string name;
    std::function<void(const std::string& path)> make;
    bool keepsOldContent;  // the region file is a file whose bytes must stay
    std::string detail;    // the reason given, in the same words as on POSIX systems
};

class UnwritableRegionFile : public ::testing::TestWithParam<UnwritableCase> {};

// The first game goes to us.dat, the second to pale.dat, which cannot be
// written: the run fails before its first record, names the file and the
// reason, us.dat is not even created and pale.dat keeps every byte it had.
TEST_P(UnwritableRegionFile, RefusedBeforeAnyRecord) {
    TempDir out;
    const std::string pale = out.file("pale.dat");
    GetParam().make(pale);
    const std::string paleBefore = GetParam().keepsOldContent ? testing::readBytes(pale) : "";

    FakeHost host;
    host.path = (kTwoGames / "codelist.inf").string();
    host.directory = out.str();
    const RunOutcome outcome = runConversion(host);

    EXPECT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(outcome.line, 0);
    EXPECT_EQ(outcome.describeFailure(), "cannot open " + pale + ": " + GetParam().detail);
    EXPECT_EQ(outcome.describeAppendedBeforeFailure(), "no record appended before the failure");
    EXPECT_EQ(host.label, FakeHost{}.label) << "the caption came back";
    EXPECT_FALSE(fs::exists(out.file("us.dat"))) << "the record before pale.dat's was written";
    if (GetParam().keepsOldContent) {
        EXPECT_EQ(testing::readBytes(pale), paleBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnwritableRegionFile,
    ::testing::Values(UnwritableCase{"DirectoryOfThatName", [](const std::string& path) { fs::create_directory(path); },
                                     false, "Is a directory"},
                      UnwritableCase{"ReadOnlyFile",
                                     [](const std::string& path) {
                                         testing::writeBytes(path, "[OLD_000.01]\r\nt=PAL\r\nn=Old\r\nc=0\r\n\r\n");
                                         SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
                                     },
                                     true, "Permission denied"}),
    [](const auto& param) { return param.param.name; });

// Source and region files in folders whose names are not ASCII: the path
// text is UTF-8 and reaches the system as what it spells.
TEST(NonAsciiPaths, SourceAndRegionFilesConvert) {
    TempDir root;
    const std::string folder = root.str() + "\\" + kNonAsciiFolders;
    fs::create_directories(testing::utf8Path(folder));
    const std::string source = folder + "\\codelist.inf";
    fs::copy_file(kTwoGames / "codelist.inf", testing::utf8Path(source));

    FakeHost host;
    host.path = source;
    host.directory = folder;
    const RunOutcome outcome = runConversion(host);

    ASSERT_EQ(outcome.status, RunStatus::Converted) << outcome.describeFailure();
    auto written = testing::filesIn(testing::utf8Path(folder));
    written.erase("codelist.inf");
    EXPECT_EQ(written, testing::filesIn(kTwoGames / "expected"));
}

}  // namespace
}  // namespace quendra::conversion
