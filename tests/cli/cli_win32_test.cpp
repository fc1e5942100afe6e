// quendra-convert.exe with paths outside ASCII and region files it may not
// write: the arguments arrive as UTF-16 and must reach the files unchanged.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace quendra::cli {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TempDir;

const std::string kConvert = QUENDRA_CONVERT;
const fs::path kTwoGames = fs::path(QUENDRA_CONVERSION_FIXTURES) / "two_games";
// Zoë\Список, in UTF-8.
const std::string kNonAsciiFolders = "Zo\xC3\xAB\\\xD0\xA1\xD0\xBF\xD0\xB8\xD1\x81\xD0\xBE\xD0\xBA";

std::string makeNonAsciiFolder(const TempDir& root) {
    const std::string folder = root.str() + "\\" + kNonAsciiFolders;
    fs::create_directories(testing::utf8Path(folder));
    fs::copy_file(kTwoGames / "codelist.inf", testing::utf8Path(folder + "\\codelist.inf"));
    return folder;
}

std::map<std::string, std::string> regionFilesIn(const std::string& folder) {
    auto files = testing::filesIn(testing::utf8Path(folder));
    files.erase("codelist.inf");
    files.erase(fs::path(kConvert).filename().string());
    return files;
}

TEST(QuendraConvertWin32, NonAsciiSourceAndOutputFolder) {
    TempDir root;
    const std::string folder = makeNonAsciiFolder(root);
    const ProcessResult result = testing::runProcess(kConvert, {"-o", folder, folder + "\\codelist.inf"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(regionFilesIn(folder), testing::filesIn(kTwoGames / "expected"));
}

// A copy unpacked into a folder with such a name appends beside itself.
TEST(QuendraConvertWin32, CopyInNonAsciiFolderAppendsBesideItself) {
    TempDir root;
    const std::string folder = makeNonAsciiFolder(root);
    const std::string copy = folder + "\\" + fs::path(kConvert).filename().string();
    fs::copy_file(kConvert, testing::utf8Path(copy));
    const ProcessResult result = testing::runProcess(copy, {folder + "\\codelist.inf"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(regionFilesIn(folder), testing::filesIn(kTwoGames / "expected"));
}

// The first record goes to us.dat, the second to the read-only pale.dat:
// the run is refused before the first one, and both files stay as they were.
TEST(QuendraConvertWin32, ReadOnlyRegionFileFailsTheRunBeforeAnyRecord) {
    TempDir out;
    const std::string pale = out.file("pale.dat");
    testing::writeBytes(pale, "[OLD_000.01]\r\n");
    SetFileAttributesA(pale.c_str(), FILE_ATTRIBUTE_READONLY);
    const ProcessResult result =
        testing::runProcess(kConvert, {"-o", out.str(), (kTwoGames / "codelist.inf").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "quendra-convert: cannot open " + pale +
                              ": Permission denied\nquendra-convert: no record appended before the failure\n");
    EXPECT_EQ(testing::readBytes(pale), "[OLD_000.01]\r\n");
    EXPECT_FALSE(fs::exists(out.file("us.dat")));
}

bool folderTakesNewFiles(const fs::path& folder) {
    const fs::path probe = folder / "probe.tmp";
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    DeleteFileW(probe.c_str());
    return true;
}

// A copy in a folder it cannot write (Program Files) appends in the user's
// own folder, %LOCALAPPDATA%\Quendra, created on first use, and says so.
TEST(QuendraConvertWin32, CopyInUnwritableFolderAppendsInLocalAppData) {
    const fs::path program = QUENDRA_LOCKED_COPY;
    ASSERT_TRUE(fs::exists(program)) << "the test fixture did not place the copy";
    if (folderTakesNewFiles(program.parent_path())) GTEST_SKIP() << "the folder could not be locked here";
    TempDir local;
    const std::string folder = local.file("Quendra");

    const ProcessResult result = testing::runProcess(program.string(), {(kTwoGames / "codelist.inf").string()}, -1,
                                                     {{"LOCALAPPDATA", local.str()}});

    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "2 records appended in " + folder +
                              ": pale.dat 1, jap.dat 0, us.dat 1; 3 cheats kept, 0 dropped; 14 lines read\n");
    EXPECT_EQ(testing::filesIn(folder), testing::filesIn(kTwoGames / "expected"));
    EXPECT_EQ(testing::entriesOf(program.parent_path()), std::vector<std::string>{program.filename().string()});
}

// Where a copy in a folder it may write appends, by what lies around it: an
// installed copy appends in %LOCALAPPDATA%\Quendra even there (an
// administrator's account can write Program Files), whether it was laid out
// flat by the installer or in bin\ by `cmake --install`.
TEST(QuendraConvertWin32, InstalledCopyAppendsInLocalAppDataEvenInWritableFolder) {
    enum class Marker { None, BesideProgram, InShareFolder, FolderBesideProgram };
    const struct {
        const char* layout;
        Marker marker;
        bool installed;
    } cases[] = {
        {"portable copy", Marker::None, false},
        {"installer's flat layout", Marker::BesideProgram, true},
        {"bin and share layout", Marker::InShareFolder, true},
        {"a folder named like the marker", Marker::FolderBesideProgram, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        TempDir root;
        TempDir local;
        const fs::path bin = root.path() / "bin";
        fs::create_directories(bin);
        const fs::path program = bin / fs::path(kConvert).filename();
        fs::copy_file(kConvert, program);
        if (c.marker == Marker::BesideProgram) testing::writeBytes(bin / "installed-copy", "installed\n");
        if (c.marker == Marker::FolderBesideProgram) fs::create_directory(bin / "installed-copy");
        if (c.marker == Marker::InShareFolder) {
            fs::create_directories(root.path() / "share" / "quendra");
            testing::writeBytes(root.path() / "share" / "quendra" / "installed-copy", "installed\n");
        }
        const std::string expectedFolder = c.installed ? local.file("Quendra") : bin.string();

        const ProcessResult result = testing::runProcess(program.string(), {(kTwoGames / "codelist.inf").string()},
                                                         -1, {{"LOCALAPPDATA", local.str()}});

        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "2 records appended in " + expectedFolder +
                                  ": pale.dat 1, jap.dat 0, us.dat 1; 3 cheats kept, 0 dropped; 14 lines read\n");
        EXPECT_EQ(regionFilesIn(expectedFolder), testing::filesIn(kTwoGames / "expected"));
        if (c.installed) {
            EXPECT_FALSE(fs::exists(bin / "us.dat")) << "nothing is written beside an installed program";
        }
    }
}

}  // namespace
}  // namespace quendra::cli
