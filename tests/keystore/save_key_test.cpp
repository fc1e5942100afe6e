/*
 * Tests SaveKey(file, section, key, value), where an empty value deletes the key. Each row gives
 * the file's bytes before and after. The test writes the first, calls SaveKey, compares the whole
 * file with the second, and checks that exactly one entry remains, so no temporary is left behind.
 * The three instantiations use a sample fixture, assorted layouts, and sections not closed by an
 * empty line. The plain tests cover missing files and directories, empty names, and a round trip
 * through GetKey.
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

struct SaveKeyCase {
    std::string name;  // test name
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    std::string after;
    friend void PrintTo(const SaveKeyCase& c, std::ostream* os) { *os << c.name; }
};

class SaveKeyRewrites : public ::testing::TestWithParam<SaveKeyCase> {};

TEST_P(SaveKeyRewrites, FileHoldsExpectedText) {
    const SaveKeyCase& c = GetParam();
    TempDir dir;
    const std::string file = dir / "settings.ini";
    writeBytes(file, c.before);

    SaveKey(file, c.section, c.key, c.value);

    EXPECT_EQ(readBytes(file), c.after);
    // A second entry in the directory would be a leftover temporary from the rewrite.
    EXPECT_EQ(testing::entriesOf(dir.path()).size(), 1u) << "a temporary file was left behind";
}

// This is read once at static initialisation. The two delete rows expect the file to come back as
// exactly this text.
const std::string kSample = Fixture("write_sample.ini");

// ReplaceTakesCallersKeyCase keeps the header's "[Paths]" spelling but writes the key as "LAST",
// as the caller gave it. AddSectionAtEnd expects two empty lines before the new "[Colors]" header.
INSTANTIATE_TEST_SUITE_P(
    SampleFile, SaveKeyRewrites,
    ::testing::Values(SaveKeyCase{"ReplaceTakesCallersKeyCase", kSample, "paths", "LAST", "4",
                                  Lines({"[Paths]", "Source=C:\\data\\list.txt", "LAST=4", "", "[Window]", "Left=120",
                                         "Top=80", ""})},
                      SaveKeyCase{
                          "DeleteLastLineOfSection", kSample, "Paths", "Last", "",
                          Lines({"[Paths]", "Source=C:\\data\\list.txt", "", "[Window]", "Left=120", "Top=80", ""})},
                      SaveKeyCase{"DeleteFirstLineOfSection", kSample, "Paths", "Source", "",
                                  Lines({"[Paths]", "Last=3", "", "[Window]", "Left=120", "Top=80", ""})},
                      SaveKeyCase{"AddKeyAfterLastLine", kSample, "Window", "Width", "640",
                                  Lines({"[Paths]", "Source=C:\\data\\list.txt", "Last=3", "", "[Window]", "Left=120",
                                         "Top=80", "Width=640", ""})},
                      SaveKeyCase{"AddSectionAtEnd", kSample, "Colors", "Back", "0",
                                  Lines({"[Paths]", "Source=C:\\data\\list.txt", "Last=3", "", "[Window]", "Left=120",
                                         "Top=80", "", "", "[Colors]", "Back=0", ""})},
                      SaveKeyCase{"DeleteInMissingSectionChangesNothing", kSample, "Colors", "Back", "", kSample},
                      SaveKeyCase{"DeleteMissingKeyChangesNothing", kSample, "Window", "Width", "", kSample}),
    testing::NameOf<SaveKeyCase>);

// SurplusEmptyLinesAfterSectionDropped and EmptyLinesAfterOtherSectionsKept differ only in which
// section is edited. Only the empty lines after the edited section shrink to one.
// UnchangedRewriteStillNormalises deletes a missing key and still drops the leading empty lines
// and terminates x=1. In LoneCrLineKept, "\r\r\n" is not an empty line, so the section continues
// and y=2 is added after it. BareLineFeedsGetNewSection finds no CR LF header and appends a new
// [Paths] section.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SaveKeyRewrites,
    ::testing::Values(
        SaveKeyCase{"EmptyFileGetsSection", "", "Paths", "Last", "1", Lines({"[Paths]", "Last=1", ""})},
        SaveKeyCase{"EmptyFileDeleteStaysEmpty", "", "Paths", "Last", "", ""},
        SaveKeyCase{"LastLineWithoutLineEnd", "[A]\r\nx=1", "B", "y", "2", Lines({"[A]", "x=1", "", "[B]", "y=2", ""})},
        SaveKeyCase{"LeadingEmptyLinesDropped", Lines({"", "", "[A]", "x=1", ""}), "A", "x", "2",
                    Lines({"[A]", "x=2", ""})},
        SaveKeyCase{"SurplusEmptyLinesAfterSectionDropped", Lines({"[A]", "x=1", "", "", "[B]", "y=2", ""}), "A", "z",
                    "3", Lines({"[A]", "x=1", "z=3", "", "[B]", "y=2", ""})},
        SaveKeyCase{"EmptyLinesAfterOtherSectionsKept", Lines({"[A]", "x=1", "", "", "[B]", "y=2", "", ""}), "B", "y",
                    "3", Lines({"[A]", "x=1", "", "", "[B]", "y=3", ""})},
        SaveKeyCase{"LongerKeyUntouched", Lines({"[A]", "KeyLong=1", "Key=2", ""}), "A", "Key", "9",
                    Lines({"[A]", "KeyLong=1", "Key=9", ""})},
        SaveKeyCase{"ValueWithEquals", Lines({"[A]", ""}), "A", "Expr", "a=b", Lines({"[A]", "Expr=a=b", ""})},
        SaveKeyCase{"HeaderDirectlyBeforeEmptyLine", Lines({"[A]", "", "[B]", "y=1", ""}), "A", "x", "1",
                    Lines({"[A]", "x=1", "", "[B]", "y=1", ""})},
        SaveKeyCase{"DeleteOnlyKey", Lines({"[A]", "x=1", ""}), "A", "x", "", Lines({"[A]", ""})},
        SaveKeyCase{"DeleteMiddleKey", Lines({"[A]", "a=1", "x=1", "b=2", ""}), "A", "X", "",
                    Lines({"[A]", "a=1", "b=2", ""})},
        SaveKeyCase{"JoinedSectionsAddAfterSecond", Fixture("joined_sections.ini"), "A", "c", "3",
                    Lines({"[A]", "a=1", "[B]", "b=2", "c=3", ""})},
        SaveKeyCase{"FirstOfSameNamedSectionsAndKeys", Fixture("same_names.ini"), "A", "x", "5",
                    Lines({"[A]", "x=5", "x=2", "", "[a]", "x=3", "y=4", ""})},
        SaveKeyCase{"HeaderCaseKeptNewNamesAsGiven", Lines({"[PATHS]", "a=1", ""}), "paths", "New", "v",
                    Lines({"[PATHS]", "a=1", "New=v", ""})},
        SaveKeyCase{"HeaderMidLine", Fixture("midline_header.ini"), "Window", "Left", "7",
                    Lines({"[Notes]", "Text=see [Window]", "Left=7", "", "[Window]", "Left=120", ""})},
        SaveKeyCase{"BareLineFeedsGetNewSection", Fixture("bare_lf.ini"), "Paths", "Mode", "1",
                    "[Paths]\nSource=C:\\data\\list.txt\n\n[Window]\nLeft=120\n\n\r\n\r\n"
                    "[Paths]\r\nMode=1\r\n\r\n"},
        SaveKeyCase{"UnchangedRewriteStillNormalises", "\r\n\r\n[A]\r\nx=1", "B", "y", "", "[A]\r\nx=1\r\n"},
        SaveKeyCase{"LoneCrLineKept", "[A]\r\nx=1\r\n\r\r\n\r\n", "A", "y", "2", "[A]\r\nx=1\r\n\r\r\ny=2\r\n\r\n"}),
    testing::NameOf<SaveKeyCase>);

// A header with no empty line after it: the section runs to the end of the
// text, the edit is made there and the section gets its empty line.
INSTANTIATE_TEST_SUITE_P(
    OpenSections, SaveKeyRewrites,
    ::testing::Values(SaveKeyCase{"AddToLastSection", Fixture("last_section_open.ini"), "Window", "Width", "640",
                                  Lines({"[Paths]", "Last=3", "", "[Window]", "Left=120", "Top=80", "Width=640", ""})},
                      SaveKeyCase{"ReplaceInLastSection", Fixture("last_section_open.ini"), "Window", "Left", "5",
                                  Lines({"[Paths]", "Last=3", "", "[Window]", "Left=5", "Top=80", ""})},
                      SaveKeyCase{"DeleteInLastSection", Fixture("last_section_open.ini"), "Window", "Top", "",
                                  Lines({"[Paths]", "Last=3", "", "[Window]", "Left=120", ""})},
                      SaveKeyCase{"DeleteMissingKeyStillEndsSection", Fixture("last_section_open.ini"), "Window",
                                  "Width", "", Lines({"[Paths]", "Last=3", "", "[Window]", "Left=120", "Top=80", ""})},
                      SaveKeyCase{"HeaderOnlyAtEnd", "[A]\r\nx=1\r\n\r\n[B]", "B", "y", "1",
                                  Lines({"[A]", "x=1", "", "[B]", "y=1", ""})},
                      SaveKeyCase{"HeaderInValueWithoutEmptyLine", Lines({"[Z]", "v=foo[A]", "x=1"}), "A", "x", "2",
                                  Lines({"[Z]", "v=foo[A]", "x=2", ""})}),
    testing::NameOf<SaveKeyCase>);

TEST(SaveKeyFile, MissingFileIsCreated) {
    TempDir dir;
    const std::string withKey = dir / "with.ini";
    const std::string withoutKey = dir / "without.ini";

    SaveKey(withKey, "Paths", "Last", "1");
    // Even a delete creates the missing file, and the file stays 0 bytes long because there is
    // nothing to write.
    SaveKey(withoutKey, "Paths", "Last", "");

    EXPECT_EQ(readBytes(withKey), Lines({"[Paths]", "Last=1", ""}));
    ASSERT_TRUE(testing::fs::exists(withoutKey));
    EXPECT_EQ(testing::fs::file_size(withoutKey), 0u);
}

TEST(SaveKeyFile, EmptyNamesLeaveTheFileAlone) {
    TempDir dir;
    const std::string missing = dir / "missing.ini";
    const std::string present = dir / "present.ini";
    const std::string unterminated = "[A]\r\nx=1";
    writeBytes(present, unterminated);

    // Empty names change nothing. The missing file stays absent, and the unterminated text is left
    // as it is, with no line end added.
    for (const std::string& file : {missing, present}) {
        SaveKey(file, "", "x", "1");
        SaveKey(file, "A", "", "1");
    }

    EXPECT_FALSE(testing::fs::exists(missing));
    EXPECT_EQ(readBytes(present), unterminated);
}

TEST(SaveKeyFile, MissingDirectoryCreatesNothing) {
    TempDir dir;

    // The missing directory is not created, so the temporary directory stays empty.
    SaveKey(dir / "missing/settings.ini", "A", "x", "1");

    EXPECT_TRUE(testing::entriesOf(dir.path()).empty());
}

TEST(SaveKeyFile, WrittenValuesReadBack) {
    TempDir dir;
    const std::string file = dir / "settings.ini";

    SaveKey(file, "Paths", "Source", "C:\\data\\list.txt");
    SaveKey(file, "Window", "Left", "120");
    // "PATHS" matches the existing [Paths] header, so Expr joins that section after Source instead
    // of starting a new one.
    SaveKey(file, "PATHS", "Expr", "a=b");
    // The replaced line takes the caller's "source" spelling, as the final bytes show.
    SaveKey(file, "paths", "source", "D:\\other.txt");

    EXPECT_EQ(GetKey(file, "Paths", "Source", "x"), "D:\\other.txt");
    EXPECT_EQ(GetKey(file, "Paths", "Expr", "x"), "a=b");
    EXPECT_EQ(GetKey(file, "Window", "Left", "x"), "120");
    EXPECT_EQ(readBytes(file), Lines({"[Paths]", "source=D:\\other.txt", "Expr=a=b", "", "[Window]", "Left=120", ""}));
}

}  // namespace
}  // namespace quendra::keystore
