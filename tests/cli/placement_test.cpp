// Where quendra-convert appends: beside itself for a portable copy, in the
// user's data folder for an installed one, in -o DIR when given. Each case
// runs a copy of the program laid out as a portable or an installed copy,
// as root and as an ordinary user, in a scratch folder every user can reach.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using quendra::testing::ProcessResult;
using quendra::testing::TempDir;

// Path of the built program, baked in at compile time; each case runs its own copy of it.
const std::string kConvert = QUENDRA_CONVERT;
// Fixture with one source file and, under expected/, the region files it must produce.
const fs::path kTwoGames = fs::path(QUENDRA_CONVERSION_FIXTURES) / "two_games";

enum class Copy { Portable, Installed };
enum class User { Root, Ordinary };
enum class Landing { BesideProgram, XdgDataHome, DefaultDataHome, OutOption };
// XDG_DATA_HOME unset, set to an absolute folder, or set to a relative one
// (invalid, so ignored).
enum class Xdg { Unset, Absolute, Relative };

// One parameter set: the four inputs of a run, then landing, the folder the records are expected
// in.
struct PlacementCase {
    Copy copy;
    User user;
    bool withOutOption;
    Xdg xdgDataHome;
    Landing landing;
};

// The region files in folder, by name, with their bytes.
std::map<std::string, std::string> regionFilesIn(const fs::path& folder) {
    auto files = quendra::testing::filesIn(folder);
    // Only the .dat files are compared, because the folder may also hold the program itself when
    // the records land beside it.
    std::erase_if(files, [](const auto& file) { return !file.first.ends_with(".dat"); });
    return files;
}

// Builds the test's name from the inputs, e.g. InstalledAsUserWithOutWithXdgDataHome; landing is
// left out, so the inputs alone must tell the cases apart.
std::string name(const ::testing::TestParamInfo<PlacementCase>& info) {
    const PlacementCase& c = info.param;
    return std::string(c.copy == Copy::Portable ? "Portable" : "Installed") +
           (c.user == User::Root ? "AsRoot" : "AsUser") + (c.withOutOption ? "WithOut" : "") +
           (c.xdgDataHome == Xdg::Absolute   ? "WithXdgDataHome"
            : c.xdgDataHome == Xdg::Relative ? "WithRelativeXdgDataHome"
                                             : "");
}

class Placement : public ::testing::TestWithParam<PlacementCase> {
protected:
    void SetUp() override {
        const PlacementCase& c = GetParam();
        // Running as another user and handing folders to it with chown both need root, so those
        // cases are skipped otherwise.
        if (c.user == User::Ordinary && !quendra::testing::runningAsRoot()) {
            GTEST_SKIP() << "switching to another user needs root";
        }
        uid = c.user == User::Root ? ::geteuid() : quendra::testing::kNobody;
        fs::create_directories(bin);
        fs::copy_file(kConvert, program);
        // An installed copy is told apart only by the marker file
        // prefix/share/quendra/installed-copy beside its bin folder.
        if (c.copy == Copy::Installed) {
            fs::create_directories(prefix / "share" / "quendra");
            quendra::testing::writeBytes(prefix / "share" / "quendra" / "installed-copy", "installed\n");
        } else {
            giveToUser(bin);  // a portable copy is unpacked by its user
        }
        // Home, XDG and -o folders belong to the running user, so the program can create its data
        // folder or append there.
        for (const auto& dir : {home, xdg, out}) {
            fs::create_directory(dir);
            giveToUser(dir);
        }
        fs::copy_file(kTwoGames / "codelist.inf", source);
    }

    void giveToUser(const fs::path& dir) const {
        // In root cases uid equals the effective uid and ownership stays as created.
        if (uid != ::geteuid()) {
            ASSERT_EQ(::chown(dir.c_str(), uid, uid), 0);
        }
    }

    fs::path expectedFolder() const {
        switch (GetParam().landing) {
            case Landing::BesideProgram:
                return bin;
            case Landing::XdgDataHome:
                return xdg / "quendra";
            case Landing::DefaultDataHome:
                return home / ".local" / "share" / "quendra";
            case Landing::OutOption:
                return out;
        }
        // Unreachable for the listed landings; it keeps the function returning on every path.
        return {};
    }

    ProcessResult run() const {
        const PlacementCase& c = GetParam();
        std::vector<std::string> args;
        if (c.withOutOption) args = {"-o", out.string()};
        args.push_back(source.string());
        // HOME always points at the scratch home; XDG_DATA_HOME gets a value only in the Absolute
        // and Relative cases below.
        quendra::testing::EnvironmentChanges environment{{"HOME", home.string()}, {"XDG_DATA_HOME", std::nullopt}};
        if (c.xdgDataHome == Xdg::Absolute) environment["XDG_DATA_HOME"] = xdg.string();
        // A relative value, which the program must ignore and fall back to HOME/.local/share.
        if (c.xdgDataHome == Xdg::Relative) environment["XDG_DATA_HOME"] = "xdg";
        return quendra::testing::runProcess(program.string(), args, c.user == User::Root ? -1 : static_cast<int>(uid),
                                            environment);
    }

    // Declared first because every path below is built from it and members are initialized in
    // declaration order; it is reachable by every user so the unprivileged user can get into its
    // folders.
    TempDir scratch = TempDir::reachableByEveryone();
    uid_t uid = 0;
    fs::path prefix = scratch.path() / "prefix";
    fs::path bin = prefix / "bin";
    fs::path program = bin / "quendra-convert";
    fs::path home = scratch.path() / "home";
    fs::path xdg = scratch.path() / "xdg";
    fs::path out = scratch.path() / "out";
    fs::path source = scratch.path() / "codelist.inf";
};

TEST_P(Placement, RecordsLandInTheExpectedFolderAndTheSummaryNamesIt) {
    const ProcessResult result = run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const fs::path folder = expectedFolder();
    // The two_games fixture yields one record each for pale.dat and us.dat and none for jap.dat.
    EXPECT_EQ(result.out, "2 records appended in " + folder.string() +
                              ": pale.dat 1, jap.dat 0, us.dat 1; 3 cheats kept, 0 dropped; 14 lines read\n");
    EXPECT_EQ(regionFilesIn(folder), quendra::testing::filesIn(kTwoGames / "expected"));
    // Whenever the records land elsewhere, bin must hold the program and nothing else.
    if (folder != bin) {
        EXPECT_EQ(quendra::testing::entriesOf(bin), std::vector<std::string>{"quendra-convert"})
            << "nothing is written beside the program";
    }
    // A data folder the program creates must be owned by the running user and open to nobody else;
    // masking with 0777 drops the file-type bits of st_mode.
    if (GetParam().landing == Landing::XdgDataHome || GetParam().landing == Landing::DefaultDataHome) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << "the data folder is the user's alone";
        EXPECT_EQ(info.st_uid, uid);
    }
}

// Portable copies ignore XDG_DATA_HOME and write beside themselves; -o wins in every case;
// installed copies use XDG_DATA_HOME/quendra when it is absolute and HOME/.local/share/quendra
// when it is unset or relative.
constexpr PlacementCase kCases[] = {
    {Copy::Portable, User::Root, false, Xdg::Unset, Landing::BesideProgram},
    {Copy::Portable, User::Root, false, Xdg::Absolute, Landing::BesideProgram},
    {Copy::Portable, User::Root, true, Xdg::Unset, Landing::OutOption},
    {Copy::Portable, User::Root, true, Xdg::Absolute, Landing::OutOption},
    {Copy::Portable, User::Ordinary, false, Xdg::Unset, Landing::BesideProgram},
    {Copy::Portable, User::Ordinary, false, Xdg::Absolute, Landing::BesideProgram},
    {Copy::Portable, User::Ordinary, true, Xdg::Unset, Landing::OutOption},
    {Copy::Portable, User::Ordinary, true, Xdg::Absolute, Landing::OutOption},
    {Copy::Installed, User::Root, false, Xdg::Unset, Landing::DefaultDataHome},
    {Copy::Installed, User::Root, false, Xdg::Absolute, Landing::XdgDataHome},
    {Copy::Installed, User::Root, true, Xdg::Unset, Landing::OutOption},
    {Copy::Installed, User::Root, true, Xdg::Absolute, Landing::OutOption},
    {Copy::Installed, User::Ordinary, false, Xdg::Unset, Landing::DefaultDataHome},
    {Copy::Installed, User::Ordinary, false, Xdg::Absolute, Landing::XdgDataHome},
    {Copy::Installed, User::Ordinary, true, Xdg::Unset, Landing::OutOption},
    {Copy::Installed, User::Ordinary, true, Xdg::Absolute, Landing::OutOption},
    {Copy::Installed, User::Root, false, Xdg::Relative, Landing::DefaultDataHome},
    {Copy::Installed, User::Ordinary, false, Xdg::Relative, Landing::DefaultDataHome},
};

INSTANTIATE_TEST_SUITE_P(CopiesUsersAndOptions, Placement, ::testing::ValuesIn(kCases), name);

// An installed copy whose user has no usable data folder says so and
// writes nothing, least of all beside itself.
TEST(PlacementFailure, InstalledCopyWithAnUncreatableDataFolderWritesNothing) {
    TempDir scratch;
    const fs::path bin = scratch.path() / "bin";
    fs::create_directories(bin);
    // Marks the copy in bin as installed; an empty marker is enough.
    fs::create_directories(scratch.path() / "share" / "quendra");
    quendra::testing::writeBytes(scratch.path() / "share" / "quendra" / "installed-copy", "");
    fs::copy_file(kConvert, bin / "quendra-convert");
    // A plain file: XDG_DATA_HOME points at it, so creating not-a-folder/quendra fails with
    // ENOTDIR.
    quendra::testing::writeBytes(scratch.path() / "not-a-folder", "x");

    const ProcessResult result =
        quendra::testing::runProcess((bin / "quendra-convert").string(), {(kTwoGames / "codelist.inf").string()}, -1,
                                     {{"XDG_DATA_HOME", (scratch.path() / "not-a-folder").string()}});
    // Exit status 2 with the folder named in the message, and no fallback to writing beside the
    // program.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "quendra-convert: output directory " +
                              (scratch.path() / "not-a-folder" / "quendra").string() +
                              ": cannot create: Not a directory\n");
    EXPECT_EQ(quendra::testing::entriesOf(bin), std::vector<std::string>{"quendra-convert"});
}

}  // namespace
