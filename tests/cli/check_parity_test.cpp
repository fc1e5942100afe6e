// --check answers as the conversion would: for each setup of the output
// folder, its exit status is the conversion's, the problem that stops the
// conversion is named by --check too, and --check itself changes nothing.
// Each case runs a copy of the program in a scratch folder every user can
// reach, as root or as an ordinary user (permission bits do not stop root).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using quendra::testing::ProcessResult;
using quendra::testing::TempDir;

// Macro-supplied paths of the program and of the example source. Each Scratch copies both into its
// folder.
const std::string kConvert = QUENDRA_CONVERT;
const std::string kExample = std::string(QUENDRA_EXAMPLES) + "/codelist.inf";

// The scratch folder of one case: bin/quendra-convert (an installed copy
// when share/quendra/installed-copy is there), codelist.inf, out/ that
// every user may write, and home/.
struct Scratch {
    // The scratch root must be reachable by every user, so that nobody can get to bin, out, home
    // and the source.
    TempDir root = TempDir::reachableByEveryone();
    fs::path bin = root.path() / "bin";
    fs::path out = root.path() / "out";
    fs::path home = root.path() / "home";
    std::string program = (bin / "quendra-convert").string();
    std::string source = (root.path() / "codelist.inf").string();

    Scratch() {
        // perms::all gives mode 0777, so the nobody user may write out and home as well.
        for (const auto& dir : {bin, out, home}) {
            fs::create_directory(dir);
            fs::permissions(dir, fs::perms::all);
        }
        fs::copy_file(kConvert, program);
        fs::copy_file(kExample, source);
        // Mode 0404, readable by owner and others alone, so both root and nobody can read the
        // source.
        fs::permissions(source, fs::perms::owner_read | fs::perms::others_read);
    }
    void markInstalled() const {
        fs::create_directories(root.path() / "share" / "quendra");
        quendra::testing::writeBytes(root.path() / "share" / "quendra" / "installed-copy", "");
    }
    // Every entry under root with its size, to see that --check changed nothing.
    std::vector<std::string> listing() const {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
            // The error_code form keeps file_size from throwing on folders, FIFOs and dangling
            // links. It returns static_cast<uintmax_t>(-1) for them instead.
            std::error_code noSize;
            entries.push_back(entry.path().string() + " " + std::to_string(entry.file_size(noSize)));
        }
        // Sorting makes the comparison independent of the order in which entries are iterated.
        std::sort(entries.begin(), entries.end());
        return entries;
    }
};

// Making nobody the owner means that the owner's permission bits, not the others' bits, bind a
// program run as nobody.
void chownToNobody(const fs::path& path) {
    ASSERT_EQ(::chown(path.c_str(), quendra::testing::kNobody, quendra::testing::kNobody), 0);
}

struct ParityCase {
    const char* name;
    // When true, both runs use the nobody user. Otherwise user -1 keeps the current user, which is
    // root here.
    bool asNobody;
    std::function<void(const Scratch&)> setUp;
    // The arguments before the source; empty: -o out.
    std::function<std::vector<std::string>(const Scratch&)> args;
    std::function<quendra::testing::EnvironmentChanges(const Scratch&)> environment;
    // The cases use 0 for a conversion that succeeds, 1 for a region file that stops the run, and
    // 2 for an unusable folder or HOME.
    int status;  // what both exit with
};

std::vector<std::string> intoOut(const Scratch& s) {
    return {"-o", s.out.string()};
}

std::vector<std::string> replacingIntoOut(const Scratch& s) {
    return {"--replace", "-o", s.out.string()};
}

quendra::testing::EnvironmentChanges homeOnly(const Scratch& s) {
    // Removing XDG_DATA_HOME makes an installed copy's default folder depend on HOME alone.
    return {{"HOME", s.home.string()}, {"XDG_DATA_HOME", std::nullopt}};
}

// us.dat in out a link to the path target names.
std::function<void(const Scratch&)> linkUs(std::function<fs::path(const Scratch&)> target) {
    // The link is made whether or not its target exists, so the target may be dangling.
    return [target](const Scratch& s) { fs::create_symlink(target(s), s.out / "us.dat"); };
}

// A us.dat of root's that everyone may write, in a folder of the mode given:
// appending to it needs only the file, replacing it the folder too.
std::function<fs::path(const Scratch&)> writableFileIn(fs::perms folderMode) {
    // The file gets mode 0666 and is owned by root. With folder mode 0555, appending through the
    // link succeeds (status 0) but replacing fails (status 1). With the sticky mode 01777, nobody
    // may not replace root's file.
    return [folderMode](const Scratch& s) {
        const fs::path folder = s.root.path() / "shared";
        fs::create_directory(folder);
        quendra::testing::writeBytes(folder / "us.dat", "; earlier\r\n");
        fs::permissions(folder / "us.dat",
                        fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
        fs::permissions(folder, folderMode);
        return folder / "us.dat";
    };
}

// Both runs of each case must end with the status given.
const ParityCase kCases[] = {
    {"a folder that takes the records", false, [](const Scratch&) {}, intoOut, homeOnly, 0},
    {"jap.dat a folder", false, [](const Scratch& s) { fs::create_directory(s.out / "jap.dat"); }, intoOut, homeOnly,
     1},
    {"us.dat a FIFO", false, [](const Scratch& s) { ASSERT_EQ(::mkfifo((s.out / "us.dat").c_str(), 0666), 0); },
     intoOut, homeOnly, 1},
    {"jap.dat read-only", true,
     [](const Scratch& s) {
         quendra::testing::writeBytes(s.out / "jap.dat", "; earlier\r\n");
         chownToNobody(s.out / "jap.dat");
         // Mode 0400 on a file that nobody owns: not even its owner may append, so the status is
         // 1.
         fs::permissions(s.out / "jap.dat", fs::perms::owner_read);
     },
     intoOut, homeOnly, 1},
    {"us.dat write-only (mode 200)", true,
     [](const Scratch& s) {
         quendra::testing::writeBytes(s.out / "us.dat", "; earlier\r\n");
         chownToNobody(s.out / "us.dat");
         // Mode 0200 lets nobody append without reading, so the status is 0. The same setup under
         // --replace, further down, gives 1.
         fs::permissions(s.out / "us.dat", fs::perms::owner_write);
     },
     intoOut, homeOnly, 0},
    {"-o naming no folder", false, [](const Scratch&) {},
     [](const Scratch& s) {
         return std::vector<std::string>{"-o", (s.out / "missing").string()};
     },
     homeOnly, 2},
    {"-o naming a folder the user may not write", true,
     [](const Scratch& s) {
         // Mode 0755 on a root-owned out leaves nobody unable to write it, so the folder is
         // refused with status 2.
         fs::permissions(s.out, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
     },
     intoOut, homeOnly, 2},
    {"installed copy, data folder still to make", true,
     [](const Scratch& s) {
         // With no -o, the installed copy targets a data folder under HOME. HOME is given to
         // nobody so that the folder can be created.
         s.markInstalled();
         chownToNobody(s.home);
     },
     [](const Scratch&) { return std::vector<std::string>{}; }, homeOnly, 0},
    {"installed copy, HOME a file", false,
     [](const Scratch& s) {
         s.markInstalled();
         // HOME names a plain file, so no data folder can be made under it and the status is 2.
         quendra::testing::writeBytes(s.root.path() / "home-file", "");
     },
     [](const Scratch&) { return std::vector<std::string>{}; },
     [](const Scratch& s) {
         return quendra::testing::EnvironmentChanges{{"HOME", (s.root.path() / "home-file").string()},
                                                     {"XDG_DATA_HOME", std::nullopt}};
     },
     2},
    {"us.dat a dangling link into a missing folder", false,
     linkUs([](const Scratch& s) { return s.root.path() / "gone/us.dat"; }), intoOut, homeOnly, 1},
    {"--replace, us.dat a dangling link into a missing folder", false,
     linkUs([](const Scratch& s) { return s.root.path() / "gone/us.dat"; }), replacingIntoOut, homeOnly, 1},
    {"--replace, us.dat a dangling link into a folder that takes it", false,
     linkUs([](const Scratch& s) { return s.root.path() / "home/us.dat"; }), replacingIntoOut, homeOnly, 0},
    {"us.dat a link to a writable file in a read-only folder", true,
     linkUs(writableFileIn(static_cast<fs::perms>(0555))), intoOut, homeOnly, 0},
    {"--replace, us.dat a link to a writable file in a read-only folder", true,
     linkUs(writableFileIn(static_cast<fs::perms>(0555))), replacingIntoOut, homeOnly, 1},
    {"--replace, us.dat a link to another user's writable file in a sticky folder", true,
     linkUs(writableFileIn(static_cast<fs::perms>(01777))), replacingIntoOut, homeOnly, 1},
    {"--replace, us.dat write-only (mode 200)", true,
     [](const Scratch& s) {
         quendra::testing::writeBytes(s.out / "us.dat", "; earlier\r\n");
         chownToNobody(s.out / "us.dat");
         fs::permissions(s.out / "us.dat", fs::perms::owner_write);
     },
     replacingIntoOut, homeOnly, 1},
    {"installed copy, HOME the user may not write", true,
     [](const Scratch& s) {
         s.markInstalled();
         // HOME stays root's with mode 0755, so nobody cannot create the data folder and the
         // status is 2.
         fs::permissions(s.home, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
     },
     [](const Scratch&) { return std::vector<std::string>{}; }, homeOnly, 2},
};

std::string firstLine(const std::string& text) {
    // Keeps the newline. With no newline, npos + 1 wraps to 0 and the result is empty.
    return text.substr(0, text.find('\n') + 1);
}

TEST(CheckParity, CheckExitsAsTheConversionWouldAndNamesTheSameProblem) {
    if (!quendra::testing::runningAsRoot()) GTEST_SKIP() << "switching to another user needs root";
    for (const ParityCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh scratch per case keeps one setup from leaking into the next.
        const Scratch scratch;
        c.setUp(scratch);
        std::vector<std::string> args = c.args(scratch);
        args.push_back(scratch.source);
        std::vector<std::string> checkArgs = {"--check"};
        checkArgs.insert(checkArgs.end(), args.begin(), args.end());
        const int user = c.asNobody ? static_cast<int>(quendra::testing::kNobody) : -1;

        // The listing is taken before the check, and the check runs before the conversion, so any
        // change it made is not mixed with the conversion's writes.
        const auto before = scratch.listing();
        const ProcessResult check =
            quendra::testing::runProcess(scratch.program, checkArgs, user, c.environment(scratch));
        EXPECT_EQ(scratch.listing(), before) << "--check changed the folders";
        const ProcessResult conversion =
            quendra::testing::runProcess(scratch.program, args, user, c.environment(scratch));

        EXPECT_EQ(check.exitCode, c.status) << check.err;
        EXPECT_EQ(conversion.exitCode, c.status) << conversion.err;
        // A refused conversion must also leave the folders as they were. The check's stderr must
        // contain the conversion's first stderr line.
        if (c.status != 0) {
            EXPECT_EQ(scratch.listing(), before) << "a refused run wrote something";
            EXPECT_NE(check.err.find(firstLine(conversion.err)), std::string::npos)
                << "--check said:\n"
                << check.err << "the conversion said:\n"
                << conversion.err;
        }
    }
}

// A region file that --check may not read is named, and the rest of the
// answer stands.
TEST(CheckParity, AWriteOnlyRegionFileIsNamedNotCounted) {
    if (!quendra::testing::runningAsRoot()) GTEST_SKIP() << "switching to another user needs root";
    const Scratch scratch;
    quendra::testing::writeBytes(scratch.out / "us.dat", "; earlier\r\n");
    chownToNobody(scratch.out / "us.dat");
    fs::permissions(scratch.out / "us.dat", fs::perms::owner_write);
    const ProcessResult check = quendra::testing::runProcess(
        scratch.program, {"--check", "-o", scratch.out.string(), scratch.source}, quendra::testing::kNobody);
    // The check still exits 0 when a region file cannot be read for counting. Only the count for
    // us.dat is missing from the answer.
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find("\npale.dat: 1 record, not there yet\n"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("\nus.dat: 1 record; cannot read it to count those already there: Permission denied\n"),
              std::string::npos)
        << check.out;
}

// Every region file a conversion would refuse is named, on stdout beside
// its records and on stderr as the conversion words it; -q hides none of it.
TEST(CheckParity, EveryRefusedRegionFileIsNamed) {
    // The empty string stands for no flag; *quiet is false only for it.
    for (const char* quiet : {"", "-q"}) {
        SCOPED_TRACE(quiet);
        TempDir out;
        fs::create_directory(out.path() / "pale.dat");
        // Both pale.dat, a folder, and us.dat, a FIFO, would be refused, so both must be named.
        ASSERT_EQ(::mkfifo(out.file("us.dat").c_str(), 0600), 0);
        std::vector<std::string> args = {"--check", "-o", out.str(), kExample};
        if (*quiet) args.insert(args.begin(), quiet);
        const ProcessResult check = quendra::testing::runProcess(kConvert, args);
        EXPECT_EQ(check.exitCode, 1);
        EXPECT_NE(check.out.find("\npale.dat: 1 record; cannot be appended to: Is a directory\n"
                                 "jap.dat: 1 record, not there yet\n"
                                 "us.dat: 1 record; cannot be appended to: is not a regular file\n"),
                  std::string::npos)
            << check.out;
        const std::string problems = "quendra-convert: cannot open " + out.file("pale.dat") +
                                     ": Is a directory\nquendra-convert: cannot open " + out.file("us.dat") +
                                     ": is not a regular file\n"
                                     "quendra-convert: a conversion would fail before writing any record\n";
        // ends_with allows earlier lines on stderr. The problem lines and the closing verdict must
        // come last.
        EXPECT_TRUE(check.err.ends_with(problems)) << check.err;
    }
}

}  // namespace
