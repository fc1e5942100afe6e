// A replacing run is exact on any region files a user has: replacing twice
// leaves the bytes of replacing once, and a run that appended first leaves
// nothing that the next replacing run does not find. Checked on generated
// sources and region files (serials and titles holding line feeds and
// brackets, names in other letter cases, blanks around section lines, a
// byte order mark, LF-only and CR-only text) and on the fuzzing corpus.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "texts/run_texts.h"
#include "conversion/convert.h"
#include "support/temp_dir.h"

namespace quendra::conversion {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;
using testing::TempDir;

// Path set by the build; the corpus test takes each directory entry under it as a source path.
const fs::path kCorpus = QUENDRA_CONVERSION_CORPUS;

// Builds random sources and region files from one seeded generator, so a seed fixes every choice
// as long as the calls come in the same order.
class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    // Builds 1 to 6 games. Each is a header (#name#serial#, CR LF) followed by 0 to 3 cheats, and
    // each cheat is a quote-led title line followed by 0 to 2 code lines. Names, titles and codes
    // come from lists that hold LF, empty strings and bracketed lines.
    std::string source() {
        std::string text;
        const int games = pick(1, 6);
        for (int game = 0; game < games; ++game) {
            text += '#';
            text += oneOf(kNames);
            text += '#';
            text += serial();
            text += "#\r\n";
            const int cheats = pick(0, 3);
            for (int cheat = 0; cheat < cheats; ++cheat) {
                text += '"';
                text += oneOf(kTitles);
                text += "\r\n";
                for (int code = pick(0, 2); code > 0; --code) {
                    text += oneOf(kCodes);
                    text += "\r\n";
                }
            }
        }
        // pick(0, 4) > 0 holds for 1 to 4, so four sources in five end with .end and one leaves
        // its last game without an end marker.
        return text + (pick(0, 4) > 0 ? ".end\r\n" : "");
    }

    // A region file as a user may have it: records of another run, other
    // tools' sections and notes, in any of the ways they may be written.
    std::string regionFile(const std::string& otherRecords) {
        // One file in four starts with a byte order mark.
        std::string text = pick(0, 3) == 0 ? "\xEF\xBB\xBF" : "";
        const int pieces = pick(0, 6);
        for (int piece = 0; piece < pieces; ++piece) {
            // Each of 0 to 6 pieces is, one time in three, the other run's records and otherwise a
            // foreign snippet. Records can therefore repeat and interleave with other sections,
            // and an empty otherRecords adds nothing.
            text += pick(0, 2) == 0 ? otherRecords : oneOf(kForeign);
        }
        // One file in four ends without a line end, so the next record written follows an
        // unfinished line.
        if (pick(0, 3) == 0) text += "; no line end";
        return text;
    }

private:
    // A start, -000 and a digit gives for example SLES-0002. One serial in eight gets a leading
    // space. One in six gets an LF after 1 to 5 characters: with feedAt 3 that is SLE, LF, S-0002.
    // Every serial is at least 7 long, so a chosen feedAt always splits it. Otherwise feedAt is
    // the size and the second append adds nothing.
    std::string serial() {
        std::string serial = oneOf(kSerialStarts);
        serial += "-000";
        serial += std::to_string(pick(1, 4));
        std::string shown = pick(0, 7) == 0 ? " " : "";
        const std::size_t feedAt = pick(0, 5) == 0 ? static_cast<std::size_t>(pick(1, 5)) : serial.size();
        shown.append(serial, 0, feedAt);
        if (feedAt < serial.size()) shown += '\n';
        shown.append(serial, feedAt, std::string::npos);
        return shown;
    }
    // Both ends are included. Every call draws from random_, so the order of calls decides what
    // follows.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    const std::string& oneOf(const std::vector<std::string>& list) {
        return list[static_cast<std::size_t>(pick(0, static_cast<int>(list.size()) - 1))];
    }

    inline static const std::vector<std::string> kNames = {"Game", "", "Two\nLines", "[SLUS_000.02]", "g=1"};
    inline static const std::vector<std::string> kSerialStarts = {"SLUS", "slus", "SLES", "SlEs", "SLPS", "AB"};
    inline static const std::vector<std::string> kTitles = {
        "Lives", "", "a\n[SLUS_000.02]", "?", "x\n\n[slus_000.01]", " [SLES_000.03] ", "\t[SLPS_000.01]"};
    inline static const std::vector<std::string> kCodes = {"80000000 0001", "8000000? 0001", "D0 [SLUS_000.01]"};
    inline static const std::vector<std::string> kForeign = {
        "; notes\r\n",
        "[SLUS_000.01]\r\nt=US\r\nn=Old\r\nc=0\r\n\r\n",
        "  [slus_000.02]\t\r\nn=Padded\r\n\r\n",
        "[SLES_000.03]\nn=LF only\n\n",
        "[SLPS_000.01]\rn=CR only\r\r",
        "[Other Tool]\r\nkey=value\r\n\r\n",
        "\r\n",
        "[sles_000.02]\r\n",
    };
    // The only state; every choice above draws from it.
    std::mt19937 random_;
};

// Reads only the three region names, and only those that exist, so an absent file and an empty one
// compare as different.
Files regionFilesIn(const fs::path& folder) {
    Files files;
    for (const char* name : {"pale.dat", "jap.dat", "us.dat"}) {
        if (fs::exists(folder / name)) files[name] = testing::readBytes(folder / name);
    }
    return files;
}

// Names missing from files are not created.
void writeFiles(const TempDir& folder, const Files& files) {
    for (const auto& [name, bytes] : files) testing::writeBytes(folder.path() / name, bytes);
}

// replace chooses between a replacing run and an appending run.
RunOutcome run(const TempDir& folder, const std::string& source, bool replace) {
    RunOptions options;
    options.replace = replace;
    return convertSource(source, folder.str(), options);
}

// Replacing once, then again, and appending then replacing, over `before`.
void checkReplacingIsExact(const std::string& source, const Files& before) {
    TempDir once;
    writeFiles(once, before);
    const RunOutcome first = run(once, source, true);
    ASSERT_TRUE(first.ok()) << quendra::texts::describeFailure(first);
    const Files replacedOnce = regionFilesIn(once.path());
    const RunOutcome second = run(once, source, true);
    ASSERT_TRUE(second.ok()) << quendra::texts::describeFailure(second);
    EXPECT_EQ(regionFilesIn(once.path()), replacedOnce) << "replacing twice differs from replacing once";

    TempDir appended;
    writeFiles(appended, before);
    ASSERT_TRUE(run(appended, source, false).ok());
    ASSERT_TRUE(run(appended, source, true).ok());
    EXPECT_EQ(regionFilesIn(appended.path()), replacedOnce) << "a replacing run missed what an appending run wrote";
}

TEST(ReplaceTwice, GeneratedSourcesOverGeneratedRegionFiles) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Generator generate(seed);
        TempDir sources;
        testing::writeBytes(sources.file("codelist.inf"), generate.source());
        testing::writeBytes(sources.file("other.inf"), generate.source());
        TempDir others;
        ASSERT_TRUE(run(others, sources.file("other.inf"), false).ok());
        const Files otherRecords = regionFilesIn(others.path());
        Files before;
        for (const char* name : {"pale.dat", "jap.dat", "us.dat"}) {
            const auto found = otherRecords.find(name);
            const std::string records = found == otherRecords.end() ? "" : found->second;
            // Only non-empty generated files are written, so an empty draw means that region file
            // is absent.
            if (const std::string bytes = generate.regionFile(records); !bytes.empty()) before[name] = bytes;
        }
        checkReplacingIsExact(sources.file("codelist.inf"), before);
        // A failed ASSERT in the helper does not stop this loop, so the test returns at the first
        // failing seed; SCOPED_TRACE names that seed.
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(ReplaceTwice, TheFuzzingCorpusOverGeneratedRegionFiles) {
    Generator generate(7);
    Files before;
    // With empty records every piece is foreign or adds nothing. The files are written even when
    // empty, and one set serves every corpus entry.
    for (const char* name : {"pale.dat", "jap.dat", "us.dat"}) before[name] = generate.regionFile({});
    for (const auto& entry : fs::directory_iterator(kCorpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        checkReplacingIsExact(entry.path().string(), before);
    }
}

}  // namespace
}  // namespace quendra::conversion
