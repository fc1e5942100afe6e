#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "support/child_process.h"
#include "support/run_process.h"
#include "support/system_texts.h"
#include "support/temp_dir.h"

namespace quendra::cli {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TempDir;

const std::string kConvert = QUENDRA_CONVERT;
const fs::path kFixtures = QUENDRA_CONVERSION_FIXTURES;
const std::string kTwoGames = (kFixtures / "two_games" / "codelist.inf").string();

ProcessResult convert(const std::vector<std::string>& args, int asUser = -1) {
    return testing::runProcess(kConvert, args, asUser);
}

TEST(ParseCommandLine, AcceptsAndRefuses) {
    const struct {
        std::vector<std::string> args;
        std::string error;  // empty: accepted
        std::string source, outDir;
    } cases[] = {
        {{"a.inf"}, "", "a.inf", ""},
        {{"-o", "d", "a.inf"}, "", "a.inf", "d"},
        {{"-od", "a.inf"}, "", "a.inf", "d"},
        {{"a.inf", "--out", "d"}, "", "a.inf", "d"},
        {{"--out=d", "a.inf"}, "", "a.inf", "d"},
        {{"--ou", "d", "a.inf"}, "", "a.inf", "d"},
        {{"--o=d", "a.inf"}, "", "a.inf", "d"},
        {{"a.inf", "-o", "d"}, "", "a.inf", "d"},
        {{"-o", "first", "-o", "last", "a.inf"}, "", "a.inf", "last"},
        {{"--", "-odd.inf"}, "", "-odd.inf", ""},
        {{"-o", "d", "--", "--out"}, "", "--out", "d"},
        {{"-"}, "", "-", ""},
        {{}, "no source given", "", ""},
        {{"-o"}, "-o needs a directory", "", ""},
        {{"a.inf", "--out"}, "--out needs a directory", "", ""},
        {{"a.inf", "b.inf"}, "more than one source given", "", ""},
        {{"--", "a.inf", "b.inf"}, "more than one source given", "", ""},
        {{"-x", "a.inf"}, "unknown option -x", "", ""},
        {{"--bogus", "a.inf"}, "unknown option --bogus", "", ""},
        {{"--bogus=1", "a.inf"}, "unknown option --bogus", "", ""},
        {{"--out=", "a.inf"}, "the output directory is empty text", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ParseResult result = parseCommandLine(c.args);
        EXPECT_EQ(result.error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(result.options.source, c.source);
            EXPECT_EQ(result.options.outDir.value_or(""), c.outDir);
        }
    }
}

TEST(ParseCommandLine, HelpAndVersionNeedNoSource) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, {"--help"}, {"--he"}, {"--version"}, {"--v"}, {"a.inf", "--help"}}) {
        const ParseResult result = parseCommandLine(args);
        EXPECT_EQ(result.error, "") << ::testing::PrintToString(args);
        EXPECT_TRUE(result.options.help || result.options.version);
    }
}

TEST(QuendraConvert, HelpAndVersion) {
    const ProcessResult help = convert({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: quendra-convert [-o DIR | --out DIR] SOURCE\n", 0), 0u);
    EXPECT_EQ(help.err, "");
    const ProcessResult version = convert({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("quendra-convert ", 0), 0u);
}

TEST(QuendraConvert, ConvertsAndSummarises) {
    TempDir out;
    const ProcessResult result = convert({"-o", out.str(), kTwoGames});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "2 records appended in " + out.str() +
                              ": pale.dat 1, jap.dat 0, us.dat 1; 3 cheats kept, 0 dropped; 14 lines read\n");
    EXPECT_EQ(result.err, "");  // no progress line when stderr is not a terminal
    EXPECT_EQ(testing::filesIn(out.path()), testing::filesIn(kFixtures / "two_games" / "expected"));
}

TEST(QuendraConvert, DefaultOutputIsTheExecutablesDirectory) {
    TempDir bin, cwd;
    const fs::path copy = bin.path() / fs::path(kConvert).filename();
    fs::copy_file(kConvert, copy);
    const ProcessResult result = testing::runProcess(copy.string(), {kTwoGames});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(bin.path() / "us.dat"));
    EXPECT_TRUE(fs::exists(bin.path() / "pale.dat"));
}

// Unusable arguments: one line on stderr naming the path and the reason,
// exit 2, nothing written.
TEST(QuendraConvert, UnusableArgumentsWriteNothing) {
    TempDir out, src;
    testing::writeBytes(src.file("empty.inf"), "");
    testing::writeBytes(src.file("plain-file"), "x");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "quendra-convert: no source given (see quendra-convert --help)\n"},
        {{"--bogus", kTwoGames}, "quendra-convert: unknown option --bogus (see quendra-convert --help)\n"},
        {{"-o", out.str(), src.file("missing.inf")},
         "quendra-convert: source " + src.file("missing.inf") + ": No such file or directory\n"},
        {{"-o", out.str(), src.file("empty.inf")}, "quendra-convert: source " + src.file("empty.inf") + ": is empty\n"},
        {{"-o", out.str(), src.str()}, "quendra-convert: source " + src.str() + ": is a directory\n"},
        {{"-o", out.file("nowhere"), kTwoGames},
         "quendra-convert: output directory " + out.file("nowhere") + ": No such file or directory\n"},
        {{"-o", src.file("plain-file"), kTwoGames},
         "quendra-convert: output directory " + src.file("plain-file") + ": is not a directory\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = convert(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_TRUE(testing::filesIn(out.path()).empty());
}

#ifndef _WIN32
// Root may read and write anything, so these run as an ordinary user, with
// a copy of the program and of the source that this user can reach.
TEST(QuendraConvert, UnreadableSourceAndUnwritableDirectory) {
    TempDir scratch = TempDir::reachableByEveryone();
    const fs::path out = scratch.path() / "out", src = scratch.path() / "src", locked = scratch.path() / "locked";
    for (const auto& dir : {out, src, locked}) {
        fs::create_directory(dir);
        fs::permissions(dir, fs::perms::all);
    }
    fs::permissions(locked,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string program = (scratch.path() / "quendra-convert").string();
    fs::copy_file(kConvert, program);
    fs::copy_file(kTwoGames, src / "readable.inf");
    fs::permissions(src / "readable.inf", fs::perms::owner_read | fs::perms::others_read);
    fs::copy_file(kTwoGames, src / "secret.inf");
    fs::permissions(src / "secret.inf", fs::perms::none);

    const ProcessResult unreadable =
        testing::runProcess(program, {"-o", out.string(), (src / "secret.inf").string()}, testing::kNobody);
    EXPECT_EQ(unreadable.exitCode, 2);
    EXPECT_EQ(unreadable.err, "quendra-convert: source " + (src / "secret.inf").string() + ": Permission denied\n");

    const ProcessResult unwritable =
        testing::runProcess(program, {"-o", locked.string(), (src / "readable.inf").string()}, testing::kNobody);
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_EQ(unwritable.err,
              "quendra-convert: output directory " + locked.string() + ": is not writable: Permission denied\n");
    EXPECT_TRUE(testing::filesIn(out).empty());
}
#endif

TEST(QuendraConvert, FailureDuringTheRunNamesLineFileAndReason) {
    TempDir out;
    fs::create_directory(out.path() / "pale.dat");
    const ProcessResult result = convert({"--out", out.str(), kTwoGames});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "quendra-convert: line 14: cannot open " + out.file("pale.dat") + ": " +
                              testing::kDirectoryOpenError + "\n");
    EXPECT_EQ(result.out, "");
    // The first game's record, written before the failure, stays whole.
    EXPECT_EQ(testing::readBytes(out.path() / "us.dat"),
              testing::readBytes(kFixtures / "two_games" / "expected" / "us.dat"));
}

TEST(QuendraConvert, FullDiskIsAFailedRun) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir out;
    fs::create_symlink("/dev/full", out.path() / "us.dat");
    const ProcessResult result = convert({"-o", out.str(), kTwoGames});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "quendra-convert: line 9: cannot write " + out.file("us.dat") + ": No space left on device\n");
    EXPECT_FALSE(fs::exists(out.path() / "pale.dat"));
}

}  // namespace
}  // namespace quendra::cli
