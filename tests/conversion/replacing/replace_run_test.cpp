// Runs whose records replace the sections of the same name already in the
// region files: what each file holds afterwards, which files are left
// alone, and what a failure or another program's change leaves.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "texts/run_texts.h"
#include "conversion/convert.h"
#include "conversion/replacing/replacing_writer.h"
#include "keystore/keystore.h"
#include "conversion_test_support.h"
#include "platform/file.h"
#include "support/child_process.h"

namespace quendra::conversion {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A game's source lines and its record, for a US serial SLUS-000NN.
std::string game(int number, const std::string& cheat) {
    return "#G" + std::to_string(number) + "#SLUS-000" + std::to_string(10 + number) + "#\r\n\"" + cheat + "\r\n1\r\n";
}
std::string record(int number, const std::string& cheat) {
    return "[SLUS_000." + std::to_string(10 + number) + "]\r\nt=US\r\nn=G" + std::to_string(number) +
           "\r\nc=1\r\nd1=" + cheat + "\r\nc1=1\r\n\r\n";
}

RunOutcome replaceFrom(const TempDir& out, const std::string& source, bool writerThread = false) {
    TempDir src;
    testing::writeBytes(src.file("codelist.inf"), source);
    RunOptions options;
    options.replace = true;
    options.writerThread = writerThread;
    return convertSource(src.file("codelist.inf"), out.str(), options);
}

struct ReplaceCase {
    const char* name;
    std::string usBefore;  // empty: no us.dat
    std::string source;
    std::string usAfter;
    std::int64_t replaced;
};

TEST(ReplaceRun, TheRunsRecordsTakeThePlaceOfTheirSections) {
    const ReplaceCase cases[] = {
        {"a section of the run's is replaced, the others stay in their order",
         record(1, "old") + record(2, "kept") + record(3, "kept too"), game(1, "new") + ".end\r\n",
         record(2, "kept") + record(3, "kept too") + record(1, "new"), 1},
        {"every old copy goes", record(1, "a") + record(2, "b") + record(1, "c"), game(1, "new") + ".end\r\n",
         record(2, "b") + record(1, "new"), 2},
        {"two games of one name in the source are both kept", record(1, "old"),
         game(1, "first") + game(1, "second") + ".end\r\n", record(1, "first") + record(1, "second"), 1},
        {"nothing of the run's there yet", record(2, "b"), game(1, "new") + ".end\r\n",
         record(2, "b") + record(1, "new"), 0},
        {"no region file yet", "", game(1, "new") + ".end\r\n", record(1, "new"), 0},
        {"what stands before the first section stays", "; kept notes\r\n" + record(1, "old"),
         game(1, "new") + ".end\r\n", "; kept notes\r\n" + record(1, "new"), 1},
        {"a last line without its end is ended", record(2, "b") + "; unended", game(1, "new") + ".end\r\n",
         record(2, "b") + "; unended\r\n" + record(1, "new"), 0},
        {"an old file of LF line ends is one line, kept and ended", "[SLUS_000.11]\nold\n[X]\nkept\n",
         game(1, "new") + ".end\r\n", "[SLUS_000.11]\nold\n[X]\nkept\n\r\n" + record(1, "new"), 0},
        {"a byte order mark before the first section", "\xEF\xBB\xBF" + record(1, "old") + record(2, "b"),
         game(1, "new") + ".end\r\n", "\xEF\xBB\xBF" + record(2, "b") + record(1, "new"), 1},
        {"sections whose names differ in case or blanks go too",
         "[slus_000.11]\r\nold\r\n\r\n [SLUS_000.11]\t\r\nx\r\n" + record(2, "b"), game(1, "new") + ".end\r\n",
         record(2, "b") + record(1, "new"), 2},
    };
    for (const auto& c : cases) {
        for (const bool writerThread : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (writerThread ? ", on a writer thread" : ", in turn"));
            TempDir out;
            if (!c.usBefore.empty()) testing::writeBytes(out.file("us.dat"), c.usBefore);
            const RunOutcome outcome = replaceFrom(out, c.source, writerThread);
            ASSERT_EQ(outcome.status, RunStatus::Converted) << quendra::texts::describeFailure(outcome);
            EXPECT_EQ(testing::readBytes(out.path() / "us.dat"), c.usAfter);
            EXPECT_EQ(outcome.replace->sectionsReplaced[static_cast<std::size_t>(Region::Us)], c.replaced);
            EXPECT_EQ(outcome.replace->fate[static_cast<std::size_t>(Region::Us)], RegionFate::Replaced);
            EXPECT_EQ(testing::filesIn(out.path()).size(), 1u) << "no scratch file left";
        }
    }
}

// Readers of the region files compare section names as the key store does,
// without regard to case: after a replacing run they find the new record,
// not an old copy whose name differs only in case or in blanks around it.
TEST(ReplaceRun, AReaderFindsTheNewRecordUnderAnyCaseOfItsName) {
    for (const std::string old : {"[slus_000.11]", "  [SLUS_000.11] ", "[Slus_000.11]"}) {
        SCOPED_TRACE(old);
        TempDir out;
        testing::writeBytes(out.file("us.dat"), old + "\r\nn=Old\r\n\r\n" + record(2, "b"));
        ASSERT_TRUE(replaceFrom(out, game(1, "new") + ".end\r\n").ok());
        for (const char* asked : {"SLUS_000.11", "slus_000.11"}) {
            EXPECT_EQ(keystore::GetKey(out.file("us.dat"), asked, "d1", "none"), "new") << asked;
        }
    }
}

// A region file the run writes nothing to is not touched: not rewritten,
// not even opened for writing.
TEST(ReplaceRun, RegionFilesTheRunWritesNothingToAreNotTouched) {
    TempDir out;
    testing::writeBytes(out.file("pale.dat"), "[SLES_000.01]\r\nt=PAL\r\n\r\n");
    testing::writeBytes(out.file("us.dat"), record(1, "old"));
    const auto paleBefore = platform::stampOf(out.file("pale.dat")).value();
    const RunOutcome outcome = replaceFrom(out, game(1, "new") + ".end\r\n");
    ASSERT_TRUE(outcome.ok()) << quendra::texts::describeFailure(outcome);
    EXPECT_EQ(platform::stampOf(out.file("pale.dat")).value(), paleBefore);
    EXPECT_NE(outcome.replace->fate[static_cast<std::size_t>(Region::Pal)], RegionFate::Replaced);
    EXPECT_FALSE(fs::exists(out.path() / "jap.dat"));
    EXPECT_EQ(quendra::texts::describeSuccess(outcome),
              "1 record written, 1 replaced in " + out.str() + ": pale.dat 0, jap.dat 0, us.dat 1");
}

#ifndef _WIN32
// The new file takes the place a link names, with the old file's mode.
TEST(ReplaceRun, ALinkStaysAndTheModeIsKept) {
    TempDir out, elsewhere;
    testing::writeBytes(elsewhere.file("us.dat"), record(1, "old"));
    ::chmod(elsewhere.file("us.dat").c_str(), 0640);
    fs::create_symlink(elsewhere.file("us.dat"), out.path() / "us.dat");
    const RunOutcome outcome = replaceFrom(out, game(1, "new") + ".end\r\n");
    ASSERT_TRUE(outcome.ok()) << quendra::texts::describeFailure(outcome);
    EXPECT_TRUE(fs::is_symlink(out.path() / "us.dat"));
    EXPECT_EQ(testing::readBytes(elsewhere.path() / "us.dat"), record(1, "new"));
    EXPECT_EQ(fs::status(elsewhere.path() / "us.dat").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
#endif  // _WIN32

// A ReplacingWriter through which a test acts, as another program or a
// signal would, once a file's new version is on the disk and right before
// it takes the old one's place.
class WatchedWriter : public ReplacingWriter {
public:
    using ReplacingWriter::ReplacingWriter;
    std::function<void(Region)> beforeRename;

protected:
    void beforePuttingInPlace(Region region) override {
        if (beforeRename) beforeRename(region);
    }
};

const std::string kPaleAndUs = game(1, "new") + "#P#SLES-00002#\r\n\"p\r\n2\r\n.end\r\n";
const std::string kNewPale = "[SLES_000.02]\r\nt=PAL\r\nn=P\r\nc=1\r\nd1=p\r\nc1=2\r\n\r\n";

// The source read into a WatchedWriter, then its files replaced.
RunOutcome replaceWatched(const std::string& source, WatchedWriter& files, const RunOptions& options = {}) {
    TempDir src;
    testing::writeBytes(src.file("codelist.inf"), source);
    RunOutcome outcome = convertSourceWith(src.file("codelist.inf"), files, options);
    files.replaceFiles(outcome);
    return outcome;
}

// Another program changes us.dat after the run read it and before the new
// one takes its place (a new time stamp of the same size, or new bytes):
// us.dat keeps that program's change, the run names it; pale.dat, which
// no one touched, is replaced.
TEST(ReplaceRun, AFileChangedBetweenItsReadingAndItsReplacementIsLeftAlone) {
    const struct {
        const char* name;
        std::function<void(const std::string& path)> change;
    } changes[] = {
        {"its time stamp only",
         [](const std::string& path) {
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
         }},
        {"bytes of the same size", [](const std::string& path) { testing::writeBytes(path, record(1, "thx")); }},
        {"removed", [](const std::string& path) { fs::remove(path); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        TempDir out;
        testing::writeBytes(out.file("us.dat"), record(1, "old"));
        testing::writeBytes(out.file("pale.dat"), "[SLES_000.02]\r\nold\r\n");
        WatchedWriter files(out.str(), nullptr);
        files.beforeRename = [&](Region region) {
            if (region == Region::Us) c.change(out.file("us.dat"));
        };
        RunOutcome outcome = replaceWatched(kPaleAndUs, files);
        const std::string usNow = fs::exists(out.path() / "us.dat") ? testing::readBytes(out.path() / "us.dat") : "";
        EXPECT_NE(usNow, record(1, "new"));
        EXPECT_EQ(outcome.replace->fate[static_cast<std::size_t>(Region::Us)], RegionFate::ChangedMeanwhile);
        EXPECT_NE(outcome.replace->fate[static_cast<std::size_t>(Region::Us)], RegionFate::Replaced);
        EXPECT_EQ(testing::readBytes(out.path() / "pale.dat"), kNewPale);
        EXPECT_EQ(quendra::texts::describeAppendedBeforeFailure(outcome),
                  "pale.dat replaced; jap.dat, us.dat left as they were");
    }
}

// What another program writes before the run reads the file (while the
// source is converted) is read with it: kept, or replaced when it is a
// section of the run's names, and nothing is reported as changed.
TEST(ReplaceRun, AChangeBeforeTheReadingIsTakenIn) {
    TempDir out, src;
    testing::writeBytes(out.file("us.dat"), record(1, "old"));
    testing::writeBytes(src.file("codelist.inf"), kPaleAndUs);
    RunOptions options;
    options.replace = true;
    options.progress = {[&](std::int32_t) { testing::writeBytes(out.file("us.dat"), record(1, "x") + record(3, "3")); },
                        std::chrono::milliseconds(0)};
    const RunOutcome outcome = convertSource(src.file("codelist.inf"), out.str(), options);
    ASSERT_EQ(outcome.status, RunStatus::Converted) << quendra::texts::describeFailure(outcome);
    EXPECT_EQ(testing::readBytes(out.path() / "us.dat"), record(3, "3") + record(1, "new"));
}

// A reader that holds the old file open reads its old bytes whole: the new
// file takes its place by a rename, not by writing into it. (Windows lets
// no file be renamed over while a program holds it open, as readers do
// there: the run then fails on it and leaves it as it was.)
TEST(ReplaceRun, AReaderOfTheOldFileKeepsReadingTheOldBytes) {
    TempDir out;
    const std::string old = record(1, "old") + record(2, std::string(100000, 'b'));
    testing::writeBytes(out.file("us.dat"), old);
    std::string read;
    {
        std::ifstream reader(out.path() / "us.dat", std::ios::binary);
        std::string start(10, '\0');
        reader.read(start.data(), 10);
        const RunOutcome outcome = replaceFrom(out, game(1, "new") + ".end\r\n");
#ifdef _WIN32
        EXPECT_EQ(quendra::texts::describeFailure(outcome),
                  "cannot write " + out.file("us.dat") + ": another program has it open");
#else
        EXPECT_TRUE(outcome.ok()) << quendra::texts::describeFailure(outcome);
#endif
        std::string rest((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
        read = start + rest;
    }
    EXPECT_EQ(read, old);
#ifdef _WIN32
    EXPECT_EQ(testing::readBytes(out.path() / "us.dat"), old);
#else
    EXPECT_EQ(testing::readBytes(out.path() / "us.dat"), record(2, std::string(100000, 'b')) + record(1, "new"));
#endif
    EXPECT_EQ(testing::filesIn(out.path()).size(), 1u) << "no scratch file left";
}

// A signal after the records are written and before the files are in
// place: the files already replaced stay replaced, the others stay as they
// were, and the outcome tells which is which.
TEST(ReplaceRun, AnInterruptBetweenTwoFilesLeavesTheRestAsTheyWere) {
    const std::string source = "#J#SLPS-00003#\r\n\"j\r\n3\r\n" + kPaleAndUs;
    for (const Region at : {Region::Pal, Region::Jap, Region::Us}) {
        SCOPED_TRACE(std::string(regionInfo(at).fileName));
        TempDir out;
        for (const char* name : {"pale.dat", "jap.dat", "us.dat"}) testing::writeBytes(out.file(name), "; old\r\n");
        Interruption interruption;
        RunOutcome outcome;
        {
            WatchedWriter files(out.str(), &interruption);
            files.beforeRename = [&](Region region) {
                if (region == at) interruption.request(2);
            };
            outcome = replaceWatched(source, files);
        }
        EXPECT_EQ(outcome.status, RunStatus::Interrupted);
        std::string replaced;
        for (std::size_t i = 0; i < kRegionCount; ++i) {
            const std::string name(regionInfo(static_cast<Region>(i)).fileName);
            const bool isNew = testing::readBytes(out.path() / name) != "; old\r\n";
            EXPECT_EQ(isNew, i < static_cast<std::size_t>(at)) << name;
            EXPECT_EQ(outcome.replace->fate[i] == RegionFate::Replaced, isNew) << name;
        }
        EXPECT_EQ(testing::filesIn(out.path()).size(), 3u) << "no scratch file left";
    }
}

// A run that stops before its end replaces nothing.
TEST(ReplaceRun, AnInterruptedRunReplacesNothing) {
    TempDir out, src;
    testing::writeBytes(out.file("us.dat"), record(1, "old"));
    testing::writeBytes(src.file("codelist.inf"), game(1, "new") + game(2, "b") + ".end\r\n");
    Interruption interruption;
    RunOptions options;
    options.replace = true;
    options.interruption = &interruption;
    options.progress = {[&](std::int32_t line) {
                            if (line > 2) interruption.request(2);
                        },
                        std::chrono::milliseconds(0)};
    const RunOutcome outcome = convertSource(src.file("codelist.inf"), out.str(), options);
    EXPECT_EQ(outcome.status, RunStatus::Interrupted);
    EXPECT_EQ(testing::readBytes(out.path() / "us.dat"), record(1, "old"));
    EXPECT_EQ(quendra::texts::describeAppendedBeforeFailure(outcome), "no region file replaced: all left as they were");
    EXPECT_EQ(testing::filesIn(out.path()).size(), 1u) << "no scratch file left";
}

#ifndef _WIN32
// The new us.dat cannot be written whole (a file-size limit): us.dat keeps
// its bytes, pale.dat, replaced before it, stays replaced, and the failure
// names both.
TEST(ReplaceRun, AFailedRewriteLeavesTheFileAsItWas) {
    TempDir out, src;
    const std::string usBefore = record(2, std::string(3000, 'u'));
    testing::writeBytes(out.file("us.dat"), usBefore);
    testing::writeBytes(src.file("codelist.inf"), "#P#SLES-00002#\r\n\"p\r\n2\r\n" + game(1, "new") + ".end\r\n");
    const bool reported = testing::runWithFileSizeLimit(2000, [&] {
        RunOptions options;
        options.replace = true;
        const RunOutcome outcome = convertSource(src.file("codelist.inf"), out.str(), options);
        return outcome.status == RunStatus::Failed && outcome.reason == "cannot write" &&
               outcome.file == out.file("us.dat") && outcome.detail == "File too large" &&
               quendra::texts::describeAppendedBeforeFailure(outcome) ==
                   "pale.dat replaced; jap.dat, us.dat left as they were";
    });
    EXPECT_TRUE(reported);
    EXPECT_EQ(testing::readBytes(out.path() / "us.dat"), usBefore);
    EXPECT_TRUE(fs::exists(out.path() / "pale.dat"));
    EXPECT_EQ(testing::filesIn(out.path()).size(), 2u) << "no scratch or temporary file left";
}
#endif

// Replacing needs a region file it can read and put anew in its place.
TEST(ReplaceRun, ARegionFileThatCannotBeReplacedIsFoundBeforeAnyRecord) {
    if (!fs::exists("/dev/null")) GTEST_SKIP();
    TempDir out;
    fs::create_symlink("/dev/null", out.path() / "us.dat");
    const RunOutcome outcome = replaceFrom(out, game(1, "new") + ".end\r\n");
    EXPECT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(quendra::texts::describeFailure(outcome),
              "cannot replace " + out.file("us.dat") + ": links to /dev/null: is not a regular file");
}

}  // namespace
}  // namespace quendra::conversion
