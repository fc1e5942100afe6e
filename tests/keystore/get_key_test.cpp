/*
 * Tests GetKey(file, section, key, default) on files written into a fresh temporary directory. Two
 * parameterised suites write the given bytes, call GetKey, and then compare both the result and
 * the file's bytes, so any rewrite during a read shows up. A "dflt" or default result means not
 * found. The plain tests cover a missing file, which is created empty, and empty names, which give
 * empty text without creating anything. They also cover paths that cannot be opened, and a file
 * the caller may read but not write.
 */
#include <gtest/gtest.h>

#include <string>

#include "keystore/keystore.h"
#include "test_files.h"

namespace quendra::keystore {
namespace {

using testing::Fixture;
using testing::Lines;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// One row of the sample suite. Every row reads the same fixture file, and only the names, the
// default and the expected text vary.
struct GetKeyCase {
    std::string name;  // test name
    std::string section;
    std::string key;
    std::string defaultValue;
    std::string expected;
    friend void PrintTo(const GetKeyCase& c, std::ostream* os) { *os << c.name; }
};

class GetKeyOnSample : public ::testing::TestWithParam<GetKeyCase> {};

// The fixture is written anew for each row. Comparing its bytes afterwards shows that a lookup,
// found or not, leaves the file unchanged.
TEST_P(GetKeyOnSample, GivesTheTabledResultAndLeavesTheFileAlone) {
    const GetKeyCase& c = GetParam();
    TempDir dir;
    const std::string file = dir / "settings.ini";
    const std::string sample = Fixture("read_sample.ini");
    writeBytes(file, sample);

    EXPECT_EQ(GetKey(file, c.section, c.key, c.defaultValue), c.expected);
    EXPECT_EQ(readBytes(file), sample);
}

// EmptyValueGivesDefault shows that a key whose value is empty counts as missing. EmptyKeyName and
// EmptySectionName expect empty text, not the default "x". LastSectionWithoutEmptyLine expects the
// default, so a key is not found in a section that no empty line closes.
INSTANTIATE_TEST_SUITE_P(Rows, GetKeyOnSample,
                         ::testing::Values(GetKeyCase{"Found", "Paths", "Source", "x", "C:\\data\\list.txt"},
                                           GetKeyCase{"CaseIgnoredInBothNames", "PATHS", "source", "x",
                                                      "C:\\data\\list.txt"},
                                           GetKeyCase{"ValueRunsToLineEnd", "Paths", "Expr", "x", "a=b"},
                                           GetKeyCase{"LongerKeyNotTaken", "Paths", "Key", "x", "2"},
                                           GetKeyCase{"PrefixOfKeyNotFound", "Paths", "Keyl", "x", "x"},
                                           GetKeyCase{"EmptyValueGivesDefault", "Paths", "Mode", "x", "x"},
                                           GetKeyCase{"MissingKey", "Paths", "Width", "x", "x"},
                                           GetKeyCase{"MissingSection", "Colors", "Back", "x", "x"},
                                           GetKeyCase{"LastSectionWithoutEmptyLine", "Window", "Left", "x", "x"},
                                           GetKeyCase{"EmptyKeyName", "Paths", "", "x", ""},
                                           GetKeyCase{"EmptySectionName", "", "Source", "x", ""},
                                           GetKeyCase{"EmptyDefault", "Paths", "Width", "", ""}),
                         testing::NameOf<GetKeyCase>);

struct GetKeyFileCase {
    std::string name;
    std::string content;
    std::string section;
    std::string key;
    // A result of "dflt" means GetKey found no value.
    std::string expected;  // with DefaultValue "dflt"
    friend void PrintTo(const GetKeyFileCase& c, std::ostream* os) { *os << c.name; }
};

class GetKeyOnFile : public ::testing::TestWithParam<GetKeyFileCase> {};

TEST_P(GetKeyOnFile, GivesExpectedValue) {
    const GetKeyFileCase& c = GetParam();
    TempDir dir;
    const std::string file = dir / "settings.ini";
    writeBytes(file, c.content);

    EXPECT_EQ(GetKey(file, c.section, c.key, "dflt"), c.expected);
    EXPECT_EQ(readBytes(file), c.content);
}

// These rows show how lines are recognised. HeaderFollowedByEmptyLine shows that an empty line
// straight after the header closes the section, leaving x=1 outside it. BareLineFeeds and
// BlankAfterBracket miss because the header must be followed directly by CR LF.
// HeaderMidLineAtFileStart finds "[A]" in the middle of a line. In KeyGluedToHeaderByLoneCr, "x=1"
// sits on the header's own line, so it is never a key line, while y is still found.
// ValueEndsAtEmptyLineOfLoneCrLine keeps the lone CR because the value runs up to CR LF.
INSTANTIATE_TEST_SUITE_P(
    Layouts, GetKeyOnFile,
    ::testing::Values(
        GetKeyFileCase{"EmptyFile", "", "A", "x", "dflt"},
        GetKeyFileCase{"HeaderFollowedByEmptyLine", Lines({"[A]", "", "x=1", ""}), "A", "x", "dflt"},
        GetKeyFileCase{"FirstOfJoinedSections", Fixture("joined_sections.ini"), "A", "b", "2"},
        GetKeyFileCase{"SecondOfJoinedSections", Fixture("joined_sections.ini"), "B", "b", "2"},
        GetKeyFileCase{"FirstOfTwoSameSections", Fixture("same_names.ini"), "a", "x", "1"},
        GetKeyFileCase{"SecondSameSectionNeverRead", Fixture("same_names.ini"), "A", "y", "dflt"},
        GetKeyFileCase{"BareLineFeeds", Fixture("bare_lf.ini"), "Paths", "Source", "dflt"},
        GetKeyFileCase{"BlankAfterBracket", Lines({"[A] ", "x=1", ""}), "A", "x", "dflt"},
        GetKeyFileCase{"HeaderMidLineInValue", Fixture("midline_header.ini"), "Window", "Left", "5"},
        GetKeyFileCase{"HeaderMidLineAtFileStart", Lines({"junk[A]", "x=1", ""}), "A", "x", "1"},
        GetKeyFileCase{"ByteAfterHeaderCrNotExamined", "[A]\rx=1\r\ny=2\r\n\r\n", "A", "y", "2"},
        GetKeyFileCase{"KeyGluedToHeaderByLoneCr", "[A]\rx=1\r\ny=2\r\n\r\n", "A", "x", "dflt"},
        GetKeyFileCase{"LastSectionOpen", Fixture("last_section_open.ini"), "Window", "Left", "dflt"},
        GetKeyFileCase{"BlanksKeptAroundValue", Lines({"[A]", "x= v ", ""}), "A", "x", " v "},
        GetKeyFileCase{"BlankBeforeEqualsBelongsToName", Lines({"[A]", "x =1", ""}), "A", "x ", "1"},
        GetKeyFileCase{"NameWithoutItsBlankNotFound", Lines({"[A]", "x =1", ""}), "A", "x", "dflt"},
        GetKeyFileCase{"LoneCrStaysInValue", Lines({"[A]", "x=a\rb", ""}), "A", "x", "a\rb"},
        GetKeyFileCase{"ValueEndsAtEmptyLineOfLoneCrLine", "[A]\r\nx=1\r\r\n\r\n", "A", "x", "1\r"},
        GetKeyFileCase{"LineWithoutEqualsNeverMatches", Lines({"[A]", "x", "x=2", ""}), "A", "x", "2"},
        GetKeyFileCase{"EmptyLineCutsSectionShort", Lines({"[A]", "a=1", "", "x=2", ""}), "A", "x", "dflt"},
        // Only A-Z and a-z fold: a Latin-1 capital does not match its small
        // letter, and "[" (0x5B) does not match "{" (0x7B).
        GetKeyFileCase{"NonAsciiLettersCompareExactly", Lines({"[\xC4]", "x=1", ""}), "\xE4", "x", "dflt"},
        GetKeyFileCase{"PunctuationCompareExactly", Lines({"[A]", "{x}=1", ""}), "A", "[X]", "dflt"},
        GetKeyFileCase{"SameNonAsciiBytesMatch", Lines({"[\xC4]", "x=1", ""}), "\xC4", "X", "1"}),
    testing::NameOf<GetKeyFileCase>);

// Even a read creates a missing file, and it stays 0 bytes long because nothing is written into
// it.
TEST(GetKeyFile, MissingFileIsCreatedEmpty) {
    TempDir dir;
    const std::string file = dir / "new.ini";

    EXPECT_EQ(GetKey(file, "A", "x", "dflt"), "dflt");
    ASSERT_TRUE(testing::fs::exists(file));
    EXPECT_EQ(testing::fs::file_size(file), 0u);
}

// An empty section or key name returns "" before the file system is touched, so new.ini never
// appears.
TEST(GetKeyFile, EmptyNamesDoNotCreateTheFile) {
    TempDir dir;
    const std::string file = dir / "new.ini";

    EXPECT_EQ(GetKey(file, "", "x", "dflt"), "");
    EXPECT_EQ(GetKey(file, "A", "", "dflt"), "");
    EXPECT_FALSE(testing::fs::exists(file));
}

// Both a path inside a missing directory and a directory itself give empty text rather than the
// default. The missing directory must not be created along the way.
TEST(GetKeyFile, GivesEmptyTextWhenTheFileCannotBeOpened) {
    TempDir dir;
    const std::string inMissingDir = dir / "missing/settings.ini";
    const std::string aDirectory = dir.path().string();

    EXPECT_EQ(GetKey(inMissingDir, "A", "x", "dflt"), "");
    EXPECT_FALSE(testing::fs::exists(dir / "missing"));
    EXPECT_EQ(GetKey(aDirectory, "A", "x", "dflt"), "");
}

#ifndef _WIN32
// The file has read bits only and the check runs without privileges. This shows that GetKey still
// returns the stored value when the file can be read but not written.
TEST(GetKeyFile, ReadsAFileWeMayNotWrite) {
    TempDir dir("/tmp");
    const std::string file = dir / "settings.ini";
    writeBytes(file, Lines({"[A]", "x=1", ""}));
    // Opening the directory to everyone lets the unprivileged process reach the file.
    testing::fs::permissions(dir.path(), testing::fs::perms::all);
    testing::fs::permissions(file, testing::fs::perms::owner_read | testing::fs::perms::others_read);

    EXPECT_TRUE(testing::runAsUnprivileged([&] { return GetKey(file, "A", "x", "dflt") == "1"; }));
}
#endif

}  // namespace
}  // namespace quendra::keystore
