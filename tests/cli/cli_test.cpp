/*
 * Tests the command line of quendra-convert. parseCommandLine is called directly on argument
 * vectors, and every other test runs the program as a child process through convert or runProcess,
 * comparing its exit code, stdout and stderr with exact texts. The exit codes seen are 0 for
 * success, 1 for a failed run or a failed write, and 2 for unusable arguments. Output folders are
 * TempDirs, compared through filesIn with fixture folders or with their own earlier contents to
 * show that --check changed nothing. Cases that need /dev/full, FIFOs, escaped names or another
 * user are POSIX-only or are skipped.
 */
#include <gtest/gtest.h>

#include <algorithm>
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
// A fixture source of two games, 14 lines long. The first game goes to us.dat and the second to
// pale.dat.
const std::string kTwoGames = (kFixtures / "two_games" / "codelist.inf").string();

// asUser -1 runs the program as the current user.
ProcessResult convert(const std::vector<std::string>& args, int asUser = -1) {
    return testing::runProcess(kConvert, args, asUser);
}

TEST(ParseCommandLine, AcceptsAndRefuses) {
    // The table's rules: options may come before or after the source, and a long option may be any
    // unique prefix ("--ou", "--o"). "-od" attaches the value, and the last -o wins. "--" ends
    // options, so a following "-odd.inf" or "--out" is the source, and "-" alone is a source.
    // "--bogus=1" is reported without its "=1".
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
            // value_or("") lets an absent outDir match an empty expectation.
            EXPECT_EQ(result.options.outDir.value_or(""), c.outDir);
        }
    }
}

TEST(ParseCommandLine, HelpAndVersionNeedNoSource) {
    // "--he" and "--v" are prefixes of --help and --version. Help after a source is accepted too.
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
    // rfind with position 0 equal to 0 is a starts-with test.
    EXPECT_EQ(help.out.rfind("Usage: quendra-convert [-q] [--replace] [-o DIR | --out DIR] SOURCE\n", 0), 0u);
    EXPECT_EQ(help.err, "");
    const ProcessResult version = convert({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("quendra-convert ", 0), 0u);
}

// The help names the default folder in the terms of the system it runs on.
TEST(QuendraConvert, HelpNamesThisSystemsFolders) {
    const ProcessResult help = convert({"--help"});
#ifdef _WIN32
    // The help must contain this system's text and must not contain the other system's variable.
    const std::string own = "%LOCALAPPDATA%\\Quendra", other = "XDG_DATA_HOME";
#else
    const std::string own = "$XDG_DATA_HOME/quendra, by default ~/.local/share/quendra", other = "LOCALAPPDATA";
#endif
    EXPECT_NE(help.out.find(own), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find(other), std::string::npos) << help.out;
}

#ifndef _WIN32
// Output that cannot be written fails the program with "write error", as in
// GNU tools; a conversion's records stay written. Warnings that cannot be
// written fail it too, though nothing is left to say so.
TEST(QuendraConvert, AFailedWriteOfTheOutputFails) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir out, warned, src;
    // Cheat B holds "?", so the run warns. In the last case that warning is written to /dev/full.
    testing::writeBytes(src.file("dropped.inf"), "#G#SLUS-00001#\r\n\"A\r\n1\r\n\"B?\r\n2\r\n.end\r\n");
    const struct {
        std::vector<std::string> args;
        const char* redirect;
        const char* err;  // nullptr: stderr is the full device itself
    } cases[] = {
        {{"--help"}, ">/dev/full", "quendra-convert: write error: No space left on device\n"},
        {{"--version"}, ">/dev/full", "quendra-convert: write error: No space left on device\n"},
        {{"-o", out.str(), kTwoGames}, ">/dev/full", "quendra-convert: write error: No space left on device\n"},
        {{"-o", warned.str(), src.file("dropped.inf")}, "2>/dev/full", nullptr},
    };
    for (const auto& c : cases) {
        // The shell runs `exec "$0" "$1" ...` with kConvert as $0 and each argument as a
        // positional parameter, so no argument is reparsed by the shell and the redirect applies
        // to the program itself.
        std::string command = "exec \"$0\"";
        for (std::size_t i = 0; i < c.args.size(); ++i) command += " \"$" + std::to_string(i + 1) + "\"";
        std::vector<std::string> shellArgs = {"-c", command + " " + c.redirect, kConvert};
        shellArgs.insert(shellArgs.end(), c.args.begin(), c.args.end());
        const ProcessResult result = testing::runProcess("/bin/sh", shellArgs);
        // All four cases exit 1, including the one that only fails to write its warning.
        EXPECT_EQ(result.exitCode, 1) << c.args.front() << " " << c.redirect;
        // With stderr itself on the full device, no message can be read back.
        if (c.err != nullptr) {
            EXPECT_EQ(result.err, c.err) << c.args.front();
        }
    }
    // The conversion whose stdout failed still wrote every record.
    EXPECT_EQ(testing::filesIn(out.path()), testing::filesIn(kFixtures / "two_games" / "expected"));
    // Only cheat A remains in the record, since B was dropped for its "?".
    EXPECT_EQ(testing::readBytes(warned.path() / "us.dat"),
              "[SLUS_000.01]\r\nt=US\r\nn=G\r\nc=1\r\nd1=A\r\nc1=1\r\n\r\n");
}
#endif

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
    // A copy in its own folder, so that the default output lands beside it and not beside the
    // build's binary.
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
    // Argument errors end with "(see quendra-convert --help)". Path errors name the path and the
    // reason. All of them exit 2 with empty stdout.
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
    // out stays empty through every case, including those that name it with -o.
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
    // Mode 0505: nobody may list locked but may not write in it.
    fs::permissions(locked,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string program = (scratch.path() / "quendra-convert").string();
    fs::copy_file(kConvert, program);
    fs::copy_file(kTwoGames, src / "readable.inf");
    fs::permissions(src / "readable.inf", fs::perms::owner_read | fs::perms::others_read);
    fs::copy_file(kTwoGames, src / "secret.inf");
    // Mode 0 leaves nobody unable to open the source.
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

// A region file that cannot take records is found before the first record:
// the run fails with nothing written, also where the source's first record
// goes to another file.
TEST(QuendraConvert, UnusableRegionFileFailsBeforeAnyRecord) {
    TempDir out;
    // pale.dat is a folder. kTwoGames' first game goes to us.dat, so a run that checked region
    // files only when writing them would create us.dat first.
    fs::create_directory(out.path() / "pale.dat");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--out", out.str(), kTwoGames}, {"-q", "--out", out.str(), kTwoGames}}) {
        const ProcessResult result = convert(args);
        EXPECT_EQ(result.exitCode, 1);
        // kDirectoryOpenError is the system's text for opening a folder, which differs between
        // platforms.
        EXPECT_EQ(result.err, "quendra-convert: cannot open " + out.file("pale.dat") + ": " +
                                  testing::kDirectoryOpenError +
                                  "\nquendra-convert: no record appended before the failure\n");
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(out.path() / "us.dat")) << "the first game's record was written";
    }
}

#ifndef _WIN32
// A full disk shows only when writing: the example's third game goes to
// jap.dat, and the two records before it are named, so that nobody converts
// again unawares. -q hides none of it.
TEST(QuendraConvert, FailurePartWaySaysWhatWasAppended) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const char* quiet : {"", "-q"}) {
        TempDir out;
        // Opening /dev/full through the link succeeds and writing fails, so the failure comes only
        // at the third game. The error names the source line being read at that point.
        fs::create_symlink("/dev/full", out.path() / "jap.dat");
        std::vector<std::string> args = {"-o", out.str(), std::string(QUENDRA_EXAMPLES) + "/codelist.inf"};
        if (*quiet) args.insert(args.begin(), quiet);
        const ProcessResult result = convert(args);
        EXPECT_EQ(result.exitCode, 1) << quiet;
        // The failure message lists the files that got records before it, counting 2 from pale.dat
        // 1 and us.dat 1.
        EXPECT_EQ(result.err, "quendra-convert: line 29: cannot write " + out.file("jap.dat") +
                                  ": No space left on device"
                                  "\nquendra-convert: 2 records appended before the failure: pale.dat 1, us.dat 1\n")
            << quiet;
        EXPECT_EQ(result.out, "") << quiet;
    }
}
#endif

TEST(QuendraConvert, FullDiskIsAFailedRun) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir out;
    // us.dat takes kTwoGames' first game, so the failed write stops the run before pale.dat is
    // created.
    fs::create_symlink("/dev/full", out.path() / "us.dat");
    const ProcessResult result = convert({"-o", out.str(), kTwoGames});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "quendra-convert: line 9: cannot write " + out.file("us.dat") +
                              ": No space left on device\nquendra-convert: no record appended before the failure\n");
    EXPECT_FALSE(fs::exists(out.path() / "pale.dat"));
}

// A source whose findings the tests below know: a dropped cheat, a game
// without cheats and a last game left open.
const std::string kWithFindings =
    "#Kept#SLUS-00001#\r\n\"Lives\r\n8000 0001\r\n\"Level ??\r\n8000 00??\r\n"
    "#Empty#SLES-00002#\r\n.end\r\n#Open#SLPS-00003#\r\n\"A\r\n1\r\n";

TEST(QuendraConvert, WarningsFollowTheSummaryOnStderr) {
    TempDir out, src;
    const std::string source = src.file("findings.inf");
    testing::writeBytes(source, kWithFindings);
    const ProcessResult result = convert({"-o", out.str(), source});
    EXPECT_EQ(result.exitCode, 0);
    // Only Kept is written: 1 cheat kept, 1 dropped, 10 lines.
    EXPECT_EQ(result.out, "1 record appended in " + out.str() +
                              ": pale.dat 0, jap.dat 0, us.dat 1; 1 cheat kept, 1 dropped; 10 lines read\n");
    EXPECT_EQ(result.err, source + ":4: warning: cheat \"Level ??\" dropped: it holds \"?\"\n" + source +
                              ":6: warning: game \"Empty\" not written: it has no cheats\n" + source +
                              ":8: warning: game \"Open\" not written: the source ends without \".end\" or another "
                              "game header after it\n"
                              "quendra-convert: 3 warnings (1 cheat dropped, 1 game without cheats, 1 unended last "
                              "game)\n");

    TempDir quietOut;
    // "--qu" is a prefix of --quiet. Each form empties stderr and keeps the summary on stdout.
    for (const char* quiet : {"-q", "--quiet", "--qu"}) {
        const ProcessResult hushed = convert({quiet, "-o", quietOut.str(), source});
        EXPECT_EQ(hushed.exitCode, 0) << quiet;
        EXPECT_EQ(hushed.err, "") << quiet;
        EXPECT_EQ(hushed.out.rfind("1 record appended in ", 0), 0u) << quiet;
    }
}

// One game "Many" of `count` cheats "<prefix>1", "<prefix>2", ... that all
// hold "?": each at line 2 * its number.
std::string writeManyDropped(const TempDir& dir, int count, const std::string& prefix) {
    const std::string source = dir.file("many.inf");
    std::string bytes = "#Many#SLUS-00001#\r\n";
    for (int i = 1; i <= count; ++i) bytes += "\"" + prefix + std::to_string(i) + "\r\n8000 00??\r\n";
    testing::writeBytes(source, bytes + ".end\r\n");
    return source;
}

// Titles are printed with every byte that is no part of valid UTF-8
// escaped; past twenty warnings a line says how many more there are, and
// the count stays exact, also when just one is left out.
TEST(QuendraConvert, TwentyWarningsThenHowManyMore) {
    for (const int cheats : {30, 20}) {
        SCOPED_TRACE(std::to_string(cheats) + " cheats dropped");
        TempDir out, src;
        // The lone byte "\xe9" is no part of valid UTF-8, so it is printed as the text \xe9.
        const std::string source = writeManyDropped(src, cheats, "T\xe9");
        const ProcessResult result = convert({"-o", out.str(), source});
        EXPECT_EQ(result.exitCode, 0);
        std::string expected = source + ":1: warning: game \"Many\" not written: all its " + std::to_string(cheats) +
                               " cheats were dropped for holding \"?\"\n";
        for (int i = 1; i <= 19; ++i) {
            expected += source + ":" + std::to_string(2 * i) + ": warning: cheat \"T\\xe9" + std::to_string(i) +
                        "\" dropped: it holds \"?\"\n";
        }
        expected += "... and " + std::to_string(cheats - 19) + " more (quendra-convert --check lists them all)\n" +
                    "quendra-convert: " + std::to_string(cheats + 1) + " warnings (" + std::to_string(cheats) +
                    " cheats dropped, 1 game whose cheats were all dropped)\n";
        EXPECT_EQ(result.err, expected);
    }
}

TEST(QuendraConvert, NoGameHeaderAndLfLineEndsAreNamed) {
    TempDir out, src;
    const std::string source = src.file("lf.inf");
    // Four LF-only line ends and no CR, so the whole file is read as one line and no game header
    // is found.
    testing::writeBytes(source, "; list\n#G#SLUS-1#\n\"A\n1\n");
    const ProcessResult result = convert({"-o", out.str(), source});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err,
              source + ": warning: no game header (#name#serial#) found: nothing in it looks like a [vell] database\n" +
                  source +
                  ":1: warning: 4 line feeds (LF) follow no carriage return (CR), so the whole file was read as 1 "
                  "line: lines end only at CR LF or CR; save the file with CR LF line ends\n"
                  "quendra-convert: 2 warnings (1 source without a game header, 1 source with LF line ends)\n");
}

// A UTF-16 source (what Windows editors call "Unicode") is named as such,
// with how to save it, and gets no advice on its line ends; the source's
// name is escaped in the check's summary line as in its warnings.
TEST(QuendraConvert, AUtf16SourceIsNamedAsSuch) {
    TempDir out, src;
#ifdef _WIN32
    // Windows takes no control character in a file name.
    const std::string name = "code.inf", shownName = "code.inf";
#else
    // An ESC byte in the name, which the output shows escaped as \x1b.
    const std::string name = "code\x1b.inf", shownName = "code\\x1b.inf";
#endif
    const std::string source = src.file(name);
    std::string bytes = "\xff\xfe";
    // Each ASCII byte followed by a zero byte after the BOM makes UTF-16 little-endian text.
    for (const char c : std::string("#G#SLUS-1#\r\n\"T\r\n1\r\n.end\r\n")) bytes += std::string{c, '\0'};
    testing::writeBytes(source, bytes);
    const std::string shown = src.file(shownName);
    const ProcessResult result = convert({"--check", "-o", out.str(), source});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(
        result.out.substr(0, result.out.find('\n')),
        shown + ": 0 records to append in " + out.str() + ", nothing written; 0 cheats kept, 0 dropped; 5 lines read");
    EXPECT_EQ(result.err, shown +
                              ": warning: the source is UTF-16 text (it starts with a UTF-16 byte order mark), which "
                              "the converter cannot read: save it as UTF-8 or ANSI (Windows-1252), then convert it "
                              "again\nquendra-convert: 1 warning (1 UTF-16 source)\n");
}

// --check on a folder that holds some of the records already: exact
// counts, every warning, and the folder byte for byte as it was.
TEST(QuendraConvert, CheckCountsTheRecordsAlreadyThereAndWritesNothing) {
    TempDir out, src;
    ASSERT_EQ(convert({"-o", out.str(), kTwoGames}).exitCode, 0);
    // After two conversions, us.dat and pale.dat each hold their record twice.
    ASSERT_EQ(convert({"-o", out.str(), kTwoGames}).exitCode, 0);  // us.dat and pale.dat hold theirs twice
    const std::string source = src.file("more.inf");
    // 14 + 10 + 7 = 31 lines. Open is now closed by Again's header and goes to jap.dat. Again and
    // Third join Kept and the fixture's game in us.dat, making 4 records there. 7 cheats are kept:
    // 3 + Kept 1 + Open 1 + Again 1 + Third 1.
    testing::writeBytes(source, testing::readBytes(kTwoGames) + kWithFindings +
                                    "#Again#ABUS-01234#\r\n\"B\r\n2\r\n#Third#SLUS-00009#\r\n\"C\r\n3\r\n.end\r\n");
    const auto before = testing::filesIn(out.path());

    const ProcessResult check = convert({"--check", "-o", out.str(), source});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    // In us.dat, the fixture's game and Again, which shares its section name per the warning, both
    // find a section already there.
    EXPECT_EQ(check.out, source + ": 6 records to append in " + out.str() +
                             ", nothing written; 7 cheats kept, 1 dropped; 31 lines read\n"
                             "pale.dat: 1 record, already there: converting again stores it twice\n"
                             "jap.dat: 1 record, not there yet\n"
                             "us.dat: 4 records, 2 already there: converting again stores them twice\n");
    EXPECT_EQ(check.err, source + ":18: warning: cheat \"Level ??\" dropped: it holds \"?\"\n" + source +
                             ":20: warning: game \"Empty\" not written: it has no cheats\n" + source +
                             ":25: warning: game \"Again\" is written under [ABUS_012.34], as is the game at line 1 in "
                             "us.dat: readers find only the first of the two; give one of them another serial\n"
                             "quendra-convert: 3 warnings (1 cheat dropped, 1 game without cheats, 1 section name "
                             "written twice)\n");
    EXPECT_EQ(testing::filesIn(out.path()), before);

    const ProcessResult quiet = convert({"--check", "-q", "-o", out.str(), source});
    // -q silences the warnings and leaves the check's stdout unchanged.
    EXPECT_EQ(quiet.out, check.out);
    EXPECT_EQ(quiet.err, "");
}

// --replace: the run's records take the place of the sections of their
// names; --check --replace says how many it would replace and writes
// nothing.
TEST(QuendraConvert, ReplaceTakesThePlaceOfTheRecordsAlreadyThere) {
    TempDir out;
    const std::string example = std::string(QUENDRA_EXAMPLES) + "/codelist.inf";
    ASSERT_EQ(convert({"-q", "-o", out.str(), example}).exitCode, 0);
    // Every region file now holds each record twice. A foreign [OTHER] section is then added to
    // pale.dat, which replacing must keep.
    ASSERT_EQ(convert({"-q", "-o", out.str(), example}).exitCode, 0);  // every record twice
    testing::writeBytes(out.path() / "pale.dat", testing::readBytes(out.path() / "pale.dat") + "[OTHER]\r\nkept\r\n");
    const auto before = testing::filesIn(out.path());

    const ProcessResult check = convert({"--check", "--replace", "-q", "-o", out.str(), example});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    // Each record would replace both of its copies, so 3 records replace 6 sections in total.
    EXPECT_EQ(check.out, example + ": 3 records to write in " + out.str() +
                             ", nothing written; 7 cheats kept, 1 dropped; 29 lines read\n"
                             "pale.dat: 1 record, would replace 2 sections\n"
                             "jap.dat: 1 record, would replace 2 sections\n"
                             "us.dat: 1 record, would replace 2 sections\n");
    EXPECT_EQ(testing::filesIn(out.path()), before);

    const ProcessResult replaced = convert({"--replace", "-q", "-o", out.str(), example});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(replaced.out, "3 records written, 6 replaced in " + out.str() +
                                ": pale.dat 1, jap.dat 1, us.dat 1; 7 cheats kept, 1 dropped; 29 lines read\n");
    const auto expected = testing::filesIn(fs::path(QUENDRA_EXAMPLES) / "expected");
    // The replaced sections leave nothing behind; the kept section stays and the new record
    // follows it.
    EXPECT_EQ(testing::readBytes(out.path() / "pale.dat"), "[OTHER]\r\nkept\r\n" + expected.at("pale.dat"));
    EXPECT_EQ(testing::readBytes(out.path() / "jap.dat"), expected.at("jap.dat"));
    EXPECT_EQ(testing::readBytes(out.path() / "us.dat"), expected.at("us.dat"));
}

// --check, --check --replace and --replace read a region file alike: a
// section of the record's name is found whatever case its name is in, with
// blanks around its line or a byte order mark before it, and never inside
// a line that only a lone LF seems to end.
TEST(QuendraConvert, CheckAndReplaceFindTheSameSections) {
    const std::string example = std::string(QUENDRA_EXAMPLES) + "/codelist.inf";
    const std::string newRecord = testing::readBytes(fs::path(QUENDRA_EXAMPLES) / "expected" / "us.dat");
    const struct {
        const char* name;
        std::string usBefore;
        bool found;
        std::string kept;  // what stays before the new record
    } cases[] = {
        {"a byte order mark before it", "\xEF\xBB\xBF[SLUS_001.23]\r\nn=Old\r\n\r\n", true, "\xEF\xBB\xBF"},
        {"its name in small letters", "[OTHER]\r\n\r\n[slus_001.23]\r\nn=Old\r\n\r\n", true, "[OTHER]\r\n\r\n"},
        {"blanks around its line", "  [SLUS_001.23]\t\r\nn=Old\r\n\r\n", true, ""},
        {"LF line ends: one line", "[SLUS_001.23]\nn=Old\n\n", false, "[SLUS_001.23]\nn=Old\n\n\r\n"},
        {"after a lone LF in a title", "[X]\r\nd1=a\n[SLUS_001.23]\r\n\r\n", false,
         "[X]\r\nd1=a\n[SLUS_001.23]\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        testing::writeBytes(out.path() / "us.dat", c.usBefore);
        const ProcessResult check = convert({"--check", "-q", "-o", out.str(), example});
        EXPECT_NE(check.out.find(c.found ? "\nus.dat: 1 record, already there: converting again stores it twice\n"
                                         : "\nus.dat: 1 record, not there yet\n"),
                  std::string::npos)
            << check.out;
        const ProcessResult checkReplace = convert({"--check", "--replace", "-q", "-o", out.str(), example});
        EXPECT_NE(checkReplace.out.find(c.found ? "\nus.dat: 1 record, would replace 1 section\n"
                                                : "\nus.dat: 1 record, nothing to replace\n"),
                  std::string::npos)
            << checkReplace.out;
        const ProcessResult replaced = convert({"--replace", "-q", "-o", out.str(), example});
        EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
        EXPECT_NE(replaced.out.find(c.found ? " 1 replaced in " : " 0 replaced in "), std::string::npos)
            << replaced.out;
        // The same cases must give the same answer from all three modes, and the resulting bytes
        // must match.
        EXPECT_EQ(testing::readBytes(out.path() / "us.dat"), c.kept + newRecord);
    }
}

TEST(QuendraConvert, CheckCreatesNothing) {
    TempDir out;
    const ProcessResult check = convert({"--check", "--out", out.str(), kTwoGames});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    // An empty folder: nothing is already there, and jap.dat gets no records from this source.
    EXPECT_EQ(check.out, kTwoGames + ": 2 records to append in " + out.str() +
                             ", nothing written; 3 cheats kept, 0 dropped; 14 lines read\n"
                             "pale.dat: 1 record, not there yet\n"
                             "jap.dat: no records\n"
                             "us.dat: 1 record, not there yet\n");
    EXPECT_EQ(check.err, "");
    EXPECT_TRUE(testing::filesIn(out.path()).empty());
    EXPECT_TRUE(fs::is_empty(out.path()));

    // Exit codes as for a conversion: a missing -o folder is refused.
    const ProcessResult missing = convert({"--check", "-o", out.file("nowhere"), kTwoGames});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err,
              "quendra-convert: output directory " + out.file("nowhere") + ": No such file or directory\n");
    // A refused check creates no folder at the path it named.
    EXPECT_FALSE(fs::exists(out.path() / "nowhere"));

#ifndef _WIN32
    // An installed copy's data folder is not created either.
    TempDir scratch;
    const fs::path bin = scratch.path() / "bin";
    fs::create_directories(bin);
    fs::create_directories(scratch.path() / "share" / "quendra");
    // This marker beside bin/ makes the copy behave as installed, with its default folder under
    // XDG_DATA_HOME.
    testing::writeBytes(scratch.path() / "share" / "quendra" / "installed-copy", "");
    fs::copy_file(kConvert, bin / "quendra-convert");
    const fs::path data = scratch.path() / "data";
    const ProcessResult installed = testing::runProcess((bin / "quendra-convert").string(), {"--check", kTwoGames}, -1,
                                                        {{"XDG_DATA_HOME", data.string()}});
    EXPECT_EQ(installed.exitCode, 0) << installed.err;
    EXPECT_NE(installed.out.find(" to append in " + (data / "quendra").string() + ", nothing written"),
              std::string::npos);
    // The check names data/quendra but creates neither it nor anything beside the binary.
    EXPECT_FALSE(fs::exists(data));
    EXPECT_FALSE(fs::exists(bin / "us.dat"));
#endif
}

}  // namespace
}  // namespace quendra::cli
