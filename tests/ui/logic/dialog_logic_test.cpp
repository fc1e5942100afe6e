/*
 * Tests the logic behind the file dialog. It covers turning a bar-separated filter into
 * NUL-separated text and into name filters, filling the file-name buffer, and reading back the
 * chosen path. It also covers each dialog kind's flag word, the behaviour read from it, and
 * building the whole request. A filter passes through convertFilter, then splitConvertedFilter,
 * while nameFilters pairs descriptions with patterns. Each parametrised suite names its cases by
 * the name field, so every name must stay a valid test name made of letters and digits.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/logic/file_dialog_logic.h"

namespace {

using namespace quendra::ui;
using namespace std::string_literals;

// The filter the browse action uses, shared by several tests: two pairs of description and
// pattern, the second for all files.
constexpr const char* kBrowseFilter = "[vell] Database (*.inf)|*.inf|All files (*.*)|*.*";

// "/ppp...p" of the given length.
std::string pathOfLength(std::size_t length) {
    // The length must be at least 1, since front() needs a character; for example, 4 gives "/ppp".
    std::string path(length, 'p');
    path.front() = '/';
    return path;
}

// ---- the filter text ----------------------------------------------------------

struct FilterCase {
    const char* name;
    // The texts are std::string, written with the s suffix, so they can hold embedded NULs.
    std::string filter;
    std::string converted;
};

class ConvertFilter : public testing::TestWithParam<FilterCase> {};

// A bar is appended unless the text already ends with one, then every bar becomes a NUL. So "" and
// "|" each give one NUL, "||" gives two, and an existing NUL passes through unchanged.
TEST_P(ConvertFilter, AppendsABarWhenMissingAndTurnsBarsIntoNuls) {
    EXPECT_EQ(convertFilter(GetParam().filter), GetParam().converted);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertFilter,
                         testing::Values(FilterCase{"BrowseFilter", kBrowseFilter,
                                                    "[vell] Database (*.inf)\0*.inf\0All files (*.*)\0*.*\0"s},
                                         FilterCase{"AlreadyEndsWithBar", "Text|*.txt|", "Text\0*.txt\0"s},
                                         FilterCase{"EmptyBecomesOneNul", "", "\0"s},
                                         FilterCase{"OnlyABar", "|", "\0"s}, FilterCase{"BarsOnly", "||", "\0\0"s},
                                         FilterCase{"DescriptionOnly", "Text", "Text\0"s},
                                         FilterCase{"EmptyPieces", "a||b", "a\0\0b\0"s},
                                         FilterCase{"NulAlreadyInside", "a\0b"s, "a\0b\0"s}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SplitConvertedFilter, GivesTheFourTextsOfTheBrowseFilter) {
    EXPECT_EQ(splitConvertedFilter(convertFilter(kBrowseFilter)),
              (std::vector<std::string>{"[vell] Database (*.inf)", "*.inf", "All files (*.*)", "*.*"}));
}

// Only the last NUL is taken as the end. Every NUL before it separates texts, so "a\0\0b\0" gives
// three texts with an empty one in the middle, and a lone NUL gives one empty text.
TEST(SplitConvertedFilter, KeepsEmptyTexts) {
    EXPECT_EQ(splitConvertedFilter("a\0\0b\0"s), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(splitConvertedFilter("\0"s), (std::vector<std::string>{""}));
}

struct NameFilterCase {
    const char* name;
    std::string filter;
    std::vector<std::string> nameFilters;
};

class NameFilters : public testing::TestWithParam<NameFilterCase> {};

// Each description gets its patterns in parentheses. Semicolons become spaces, spaces around
// patterns are dropped, and patterns already written in the description are replaced in place.
// Only the whole pattern *.* becomes *. A description with no pattern or an empty pattern is left
// out.
TEST_P(NameFilters, TranslateDescriptionAndPatternPairs) {
    EXPECT_EQ(nameFilters(GetParam().filter), GetParam().nameFilters);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameFilters,
    testing::Values(
        NameFilterCase{"BrowseFilterKeepsItsDescriptionsAndAllFilesMatchesNamesWithoutADot",
                       kBrowseFilter,
                       {"[vell] Database (*.inf)", "All files (*)"}},
        NameFilterCase{"AllFilesPatternAmongOthers", "Any|*.inf;*.*", {"Any (*.inf *)"}},
        NameFilterCase{"OnlyTheWholePatternStarDotStarChanges", "Some|*.*.bak;a*.*", {"Some (*.*.bak a*.*)"}},
        NameFilterCase{"PatternsAddedWhenTheDescriptionLacksThem", "Databases|*.inf", {"Databases (*.inf)"}},
        NameFilterCase{"SemicolonsBecomeSpaces", "Lists|*.inf;*.txt", {"Lists (*.inf *.txt)"}},
        NameFilterCase{"WrittenPatternsReplacedInPlace", "Lists (*.inf;*.txt)|*.inf;*.txt", {"Lists (*.inf *.txt)"}},
        NameFilterCase{"SpacesAroundPatternsDropped", "Lists| *.inf ; *.txt ", {"Lists (*.inf *.txt)"}},
        NameFilterCase{"EmptyDescription", "|*.txt", {"(*.txt)"}},
        NameFilterCase{"TrailingDescriptionWithoutPattern", "Text|*.txt|Orphan", {"Text (*.txt)"}},
        NameFilterCase{"EmptyPatternLeftOut", "Nothing||Text|*.txt", {"Text (*.txt)"}},
        NameFilterCase{"EmptyFilterGivesNone", "", {}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the file-name buffer ---------------------------------------------------

TEST(FileNameBuffer, HoldsTheDefaultNameThenOnlyNuls) {
    // 12 is the length of codelist.inf. Everything from there to the requested size of 300 must be
    // NUL.
    const std::string buffer = fileNameBuffer<char>("codelist.inf", 300);
    ASSERT_EQ(buffer.size(), 300u);
    EXPECT_EQ(buffer.substr(0, 12), "codelist.inf");
    EXPECT_EQ(buffer.find_first_not_of('\0', 12), std::string::npos);
    // A name too long for the buffer is cut to leave room for the last NUL.
    EXPECT_EQ(fileNameBuffer<wchar_t>(std::wstring(10, L'n'), 8), std::wstring(7, L'n') + L'\0');
}

struct InitialNameCase {
    const char* name;
    std::string defaultFilename;
    std::string initialName;
};

class InitialFileName : public testing::TestWithParam<InitialNameCase> {};

// The default name is cut only at its first NUL. Neither length nor leading spaces change it, so
// 257 characters come back whole.
TEST_P(InitialFileName, IsTheDefaultNameUpToItsFirstNul) {
    EXPECT_EQ(initialFileName(GetParam().defaultFilename), GetParam().initialName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InitialFileName,
    testing::Values(InitialNameCase{"Plain", "codelist.inf", "codelist.inf"}, InitialNameCase{"Empty", "", ""},
                    InitialNameCase{"Exactly254", std::string(254, 'a'), std::string(254, 'a')},
                    InitialNameCase{"LongerThan254Whole", std::string(254, 'a') + "bcd", std::string(254, 'a') + "bcd"},
                    InitialNameCase{"CutAtFirstNul", "x.inf\0y"s, "x.inf"},
                    InitialNameCase{"LeadingSpacesKept", "  x.inf", "  x.inf"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the result ---------------------------------------------------------------

struct ResultCase {
    const char* name;
    // nullopt stands for a cancelled dialog; otherwise this is the raw text the dialog gave back.
    std::optional<std::string> chosen;
    std::string result;
};

class DialogResult : public testing::TestWithParam<ResultCase> {};

// The result is cut at the first NUL, and spaces are trimmed at both ends but tabs are not. A
// cancel gives empty text, never the default name. A path shorter than that name carries none of
// its characters, and 254, 269 and 4095 characters come back whole.
TEST_P(DialogResult, IsTheTrimmedPathOrEmptyText) {
    EXPECT_EQ(dialogResult(GetParam().chosen), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogResult,
                         testing::Values(ResultCase{"CancelIsEmptyNeverTheDefaultName", std::nullopt, ""},
                                         ResultCase{"ChosenPath", "/data/codelist.inf", "/data/codelist.inf"},
                                         ResultCase{"ShorterThanTheDefaultNameHasNoTraceOfIt", "/a", "/a"},
                                         ResultCase{"SpacesTrimmed", "  /data/x.inf  ", "/data/x.inf"},
                                         ResultCase{"TabsKept", "\t/x\t", "\t/x\t"},
                                         ResultCase{"CutAtFirstNul", "/data/x.inf\0garbage"s, "/data/x.inf"},
                                         ResultCase{"Exactly254Whole", pathOfLength(254), pathOfLength(254)},
                                         ResultCase{"Of269CharactersWhole", pathOfLength(269), pathOfLength(269)},
                                         ResultCase{"Of4095CharactersWhole", pathOfLength(4095), pathOfLength(4095)},
                                         ResultCase{"TrailingSpacesOfALongPathTrimmed", std::string(250, 'p') + "     ",
                                                    std::string(250, 'p')},
                                         ResultCase{"OnlySpaces", "   ", ""}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- flags and what they ask --------------------------------------------------

TEST(DialogFlags, AreTheOpenAndSaveFlagWords) {
    // The behaviour tests below read these exact words back, so changing a word changes what that
    // dialog accepts and asks.
    EXPECT_EQ(dialogFlags(DialogKind::Open), 0x1004u);
    EXPECT_EQ(dialogFlags(DialogKind::Save), 0x2006u);
}

struct BehaviourCase {
    const char* name;
    DialogKind kind;
    bool existingOnly;
    bool confirmsCreate;
    bool confirmsOverwrite;
};

class Behaviour : public testing::TestWithParam<BehaviourCase> {};

TEST_P(Behaviour, FollowsTheFlags) {
    // Behaviour comes from the flag word alone. An open dialog takes only existing files and asks
    // nothing. A save dialog confirms both creating and overwriting, and neither kind offers
    // read-only.
    const auto behaviour = behaviourOf(dialogFlags(GetParam().kind));
    EXPECT_EQ(behaviour.existingFilesOnly, GetParam().existingOnly);
    EXPECT_FALSE(behaviour.offersReadOnly);
    EXPECT_EQ(behaviour.confirmsCreate, GetParam().confirmsCreate);
    EXPECT_EQ(behaviour.confirmsOverwrite, GetParam().confirmsOverwrite);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Behaviour,
                         testing::Values(BehaviourCase{"Open", DialogKind::Open, true, false, false},
                                         BehaviourCase{"Save", DialogKind::Save, false, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Behaviour, NoFlagsOffersReadOnlyAndAsksNothing) {
    // A flag word of 0 gives the opposite: read-only is offered, any name is accepted, and nothing
    // is asked whether the file exists or not.
    const auto behaviour = behaviourOf(0);
    EXPECT_TRUE(behaviour.offersReadOnly);
    EXPECT_FALSE(behaviour.existingFilesOnly);
    EXPECT_EQ(confirmationBeforeAccepting(behaviour, true), Confirmation::None);
    EXPECT_EQ(confirmationBeforeAccepting(behaviour, false), Confirmation::None);
}

TEST(Confirmation, SaveAsksBeforeCreatingAndBeforeOverwriting) {
    // The second argument says whether the chosen file exists. A save dialog asks before creating
    // a missing file and before overwriting an existing one.
    const auto save = behaviourOf(dialogFlags(DialogKind::Save));
    EXPECT_EQ(confirmationBeforeAccepting(save, false), Confirmation::CreateNewFile);
    EXPECT_EQ(confirmationBeforeAccepting(save, true), Confirmation::OverwriteFile);
    const auto open = behaviourOf(dialogFlags(DialogKind::Open));
    EXPECT_EQ(confirmationBeforeAccepting(open, true), Confirmation::None);
}

// ---- the request --------------------------------------------------------------

TEST(InitialDirectory, FallsBackToHomeWhereInitDirIsNoDirectory) {
    // The lambda decides which paths count as directories. "c:\\" is not one, so the home folder
    // is used. An empty initial directory falls back to home even when every path counts as one.
    const auto onlyData = [](const std::string& dir) { return dir == "/data"; };
    EXPECT_EQ(initialDirectory("/data", "/home/u", onlyData), "/data");
    EXPECT_EQ(initialDirectory("c:\\", "/home/u", onlyData), "/home/u");
    EXPECT_EQ(initialDirectory("", "/home/u", [](const std::string&) { return true; }), "/home/u");
}

TEST(BuildDialogRequest, OfTheBrowseAction) {
    // "c:\\" is no directory here, so the request opens at home. The first name filter is the one
    // selected.
    const auto request = buildDialogRequest(DialogKind::Open, kBrowseFilter, "Select the [vell] Database", "c:\\",
                                            "codelist.inf", "/home/u", [](const std::string&) { return false; });
    EXPECT_EQ(request.kind, DialogKind::Open);
    EXPECT_TRUE(request.behaviour.existingFilesOnly);
    EXPECT_EQ(request.title, "Select the [vell] Database");
    EXPECT_EQ(request.initialDirectory, "/home/u");
    EXPECT_EQ(request.initialFileName, "codelist.inf");
    EXPECT_EQ(request.nameFilters, (std::vector<std::string>{"[vell] Database (*.inf)", "All files (*)"}));
    EXPECT_EQ(request.selectedNameFilter, "[vell] Database (*.inf)");
}

TEST(BuildDialogRequest, WithoutFiltersSelectsNone) {
    // With an empty filter no name filter is selected. "/" counts as a directory, so it is kept,
    // and the 300-character default name reaches the request whole.
    const auto request = buildDialogRequest(DialogKind::Save, "", "t", "/", std::string(300, 'n'), "/h",
                                            [](const std::string&) { return true; });
    EXPECT_TRUE(request.nameFilters.empty());
    EXPECT_EQ(request.selectedNameFilter, "");
    EXPECT_EQ(request.initialDirectory, "/");
    EXPECT_EQ(request.initialFileName, std::string(300, 'n'));
    EXPECT_TRUE(request.behaviour.confirmsOverwrite);
}

}  // namespace
