#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"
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
        {{"a.inf", "--out", "d"}, "", "a.inf", "d"},
        {{"--out=d", "a.inf"}, "", "a.inf", "d"},
        {{"--", "-odd.inf"}, "", "-odd.inf", ""},
        {{"-"}, "", "-", ""},
        {{}, "no source given", "", ""},
        {{"-o"}, "-o needs a directory", "", ""},
        {{"a.inf", "b.inf"}, "more than one source given", "", ""},
        {{"-x", "a.inf"}, "unknown option -x", "", ""},
        {{"--out=", "a.inf"}, "the output directory is empty text", "", ""},
    };
    for (const auto& c : cases) {
        const ParseResult result = parseCommandLine(c.args);
        EXPECT_EQ(result.error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(result.options.source, c.source);
            EXPECT_EQ(result.options.outDir.value_or(""), c.outDir);
        }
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
    EXPECT_EQ(result.out,
              "pale.dat 1 record, jap.dat 0 records, us.dat 1 record; 3 cheats kept, 0 dropped; 14 lines read\n");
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
// Root may read and write anything, so these run as an ordinary user.
TEST(QuendraConvert, UnreadableSourceAndUnwritableDirectory) {
    TempDir out, src, locked;
    for (const auto* dir : {&out, &src, &locked}) fs::permissions(dir->path(), fs::perms::all);
    fs::permissions(locked.path(),
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(kTwoGames, src.file("secret.inf"));
    fs::permissions(src.file("secret.inf"), fs::perms::none);

    const ProcessResult unreadable = convert({"-o", out.str(), src.file("secret.inf")}, 65534);
    EXPECT_EQ(unreadable.exitCode, 2);
    EXPECT_EQ(unreadable.err, "quendra-convert: source " + src.file("secret.inf") + ": Permission denied\n");

    const ProcessResult unwritable = convert({"-o", locked.str(), kTwoGames}, 65534);
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_EQ(unwritable.err,
              "quendra-convert: output directory " + locked.str() + ": is not writable: Permission denied\n");
    EXPECT_TRUE(testing::filesIn(out.path()).empty());
}
#endif

TEST(QuendraConvert, FailureDuringTheRunNamesLineFileAndReason) {
    TempDir out;
    fs::create_directory(out.path() / "pale.dat");
    const ProcessResult result = convert({"--out", out.str(), kTwoGames});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "quendra-convert: line 14: cannot open " + out.file("pale.dat") + ": " + testing::kDirectoryOpenError + "\n");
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
