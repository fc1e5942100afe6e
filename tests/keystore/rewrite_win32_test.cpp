// The rewrite on Windows: the file is replaced whole, keeps its attributes,
// a read-only or locked file stays as it was, and no temporary file is left.

#include <gtest/gtest.h>
#include <windows.h>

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

// Comparisons look only at these four attributes, so other bits the system reports do not affect
// the result.
constexpr DWORD kVisibleAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

DWORD AttributesOf(const std::string& path) {
    // FILE_ATTRIBUTE_NORMAL lies outside the mask, so for the Normal row this returns 0.
    return GetFileAttributesA(path.c_str()) & kVisibleAttributes;
}

struct AttributeCase {
    std::string name;
    DWORD attributes;
};

class RewriteKeepsAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(RewriteKeepsAttributes, ContentChangesAttributesStay) {
    TempDir dir;
    const std::string file = dir / "settings.ini";
    writeBytes(file, kOriginal);
    // FILE_ATTRIBUTE_NORMAL clears the other attributes, so each row starts from exactly the given
    // set.
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), GetParam().attributes));
    // The expectation is the masked read-back value, not the requested one, so the Normal row
    // compares 0 with 0.
    const DWORD before = AttributesOf(file);

    SaveKey(file, "Paths", "Last", "4");

    EXPECT_EQ(readBytes(file), kEdited);
    EXPECT_EQ(AttributesOf(file), before);
    EXPECT_EQ(entriesOf(dir.path()).size(), 1u) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, RewriteKeepsAttributes,
    ::testing::Values(AttributeCase{"Normal", FILE_ATTRIBUTE_NORMAL}, AttributeCase{"Archive", FILE_ATTRIBUTE_ARCHIVE},
                      AttributeCase{"Hidden", FILE_ATTRIBUTE_HIDDEN},
                      AttributeCase{"HiddenSystem", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}),
    testing::NameOf<AttributeCase>);

// Content, attributes and the single directory entry must all survive a save to a read-only file.
TEST(RewriteWin32, ReadOnlyFileStaysUnchanged) {
    TempDir dir;
    const std::string file = dir / "settings.ini";
    writeBytes(file, kOriginal);
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    const DWORD before = AttributesOf(file);

    SaveKey(file, "Paths", "Last", "4");

    EXPECT_EQ(readBytes(file), kOriginal);
    EXPECT_EQ(AttributesOf(file), before);
    EXPECT_EQ(entriesOf(dir.path()).size(), 1u) << "a temporary file was left";
}

// Another program holds the file open without letting it be replaced: every
// attempt fails, and each attempt's temporary file must go again.
TEST(RewriteWin32, FileHeldOpenByAnotherProgramKeepsOriginalAndLeavesNoTemporary) {
    TempDir dir;
    const std::string file = dir / "settings.ini";
    writeBytes(file, kOriginal);
    // The share mode omits FILE_SHARE_DELETE, which blocks renaming or replacing the file while
    // the handle is open.
    const HANDLE held =
        CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    SaveKey(file, "Paths", "Last", "4");
    // The handle is closed only after SaveKey returns, so every attempt inside it ran against the
    // open handle.
    CloseHandle(held);

    EXPECT_EQ(readBytes(file), kOriginal);
    // An exact listing catches a leftover temporary under any name.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"settings.ini"}) << "a temporary file was left";
}

// Paths are UTF-8 and reach the file system as what they spell.
TEST(RewriteWin32, NonAsciiPathIsCreatedWrittenAndReadBack) {
    TempDir dir;
    const std::string folder =
        dir.str() + "\\Zo\xC3\xAB\\\xD0\xA1\xD0\xBF\xD0\xB8\xD1\x81\xD0\xBE\xD0\xBA";  // Zoë\Список
    fs::create_directories(testing::utf8Path(folder));
    const std::string file = folder + "\\n\xC3\xA4me.ini";  // näme.ini

    // The first call creates the file in the new folder, and the second call adds Source after
    // Last within the same section.
    SaveKey(file, "Paths", "Last", "4");
    SaveKey(file, "Paths", "Source", "C:\\Users\\Zo\xC3\xAB");

    EXPECT_EQ(GetKey(file, "Paths", "Last", ""), "4");
    EXPECT_EQ(GetKey(file, "Paths", "Source", ""), "C:\\Users\\Zo\xC3\xAB");
    EXPECT_TRUE(fs::is_regular_file(testing::utf8Path(file)));
    // The raw bytes show that the keys keep the order in which they were saved.
    EXPECT_EQ(readBytes(testing::utf8Path(file)), Lines({"[Paths]", "Last=4", "Source=C:\\Users\\Zo\xC3\xAB", ""}));
}

}  // namespace
}  // namespace quendra::keystore
