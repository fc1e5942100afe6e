// Whole runs with the records written in turn and on a writer thread: the
// same bytes, and the same failure rules (records before a failure whole,
// the failing one cut back, its header line reported, nothing after it,
// the counts of the records written).

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "texts/run_texts.h"
#include "conversion/convert.h"
#include "conversion/records/conversion_run.h"
#include "conversion/reading/reading_loop.h"
#include "conversion/reading/memory_source.h"
#include "conversion/writing/region_file_writer.h"
#include "conversion/reading/source_reader.h"
#include "conversion_test_support.h"
#include "support/child_process.h"
#ifdef QUENDRA_WRITER_THREAD
#include "conversion/writing/threaded_record_writer.h"
#endif

namespace quendra::conversion {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path kFixtures = QUENDRA_CONVERSION_FIXTURES;

// Three lines: a header, a kept cheat and its code; with a dropped cheat,
// two more.
std::string game(const std::string& serial, bool withDroppedCheat = false) {
    std::string text = "#Game " + serial + "#" + serial + "\r\n\"Lives\r\n8001 0001\r\n";
    if (withDroppedCheat) text += "\"Level ?\r\n8002 0002\r\n";
    return text;
}

// The record of game(serial) for a ten-character serial.
std::string record(const std::string& serial, const std::string& type) {
    std::string text = "[";
    text.append(serial, 0, 4).append("_").append(serial, 5, 3).append(".").append(serial, 8, 2);
    text.append("]\r\nt=").append(type).append("\r\nn=Game ").append(serial);
    return text.append("\r\nc=1\r\nd1=Lives\r\nc1=8001 0001\r\n\r\n");
}

std::string palSerial(int n) {
    return "SLES-" + std::to_string(10000 + n);
}

class WriterModes : public ::testing::TestWithParam<bool> {
protected:
    RunOutcome convert(const TempDir& out, const std::string& source, RunOptions options = {}) const {
        options.writerThread = GetParam();
        return convertSource(source, out.str(), options);
    }

    // Converts source held in memory into out with the line counter's limit
    // at lineLimit, writing in turn or on a writer thread as the test's
    // parameter says.
    RunOutcome convertUpToLine(const TempDir& out, const std::string& source, std::int32_t lineLimit) const {
        RegionFileWriter files(out.str() + "/");
#ifdef QUENDRA_WRITER_THREAD
        std::unique_ptr<RecordWriter> threaded;
        if (GetParam()) threaded = std::make_unique<ThreadedRecordWriter>(files);
        RecordWriter& writer = threaded ? *threaded : files;
#else
        RecordWriter& writer = files;
#endif
        RunOptions options;
        options.limits.lines = lineLimit;
        ConversionRun run(writer, options);
        SourceReader reader(std::make_unique<MemorySource>(source));
        return convertLines(run, reader, "memory");
    }
};

TEST_P(WriterModes, FixturesMatchByteForByte) {
    for (const char* name : {"two_games", "dropped_cheat", "sample_game", "cr_only", "high_bytes"}) {
        TempDir out;
        const RunOutcome outcome = convert(out, (kFixtures / name / "codelist.inf").string());
        ASSERT_TRUE(outcome.ok()) << name << ": " << quendra::texts::describeFailure(outcome);
        EXPECT_EQ(testing::filesIn(out.path()), testing::filesIn(kFixtures / name / "expected")) << name;
    }
}

TEST_P(WriterModes, ManyGamesGiveTheSameFilesAndCounts) {
    TempDir out, src;
    std::string source, pal;
    for (int n = 0; n < 300; ++n) {
        source += game(palSerial(n), n % 3 == 0);
        pal += record(palSerial(n), "PAL");
    }
    source += ".end\r\n";
    testing::writeBytes(src.file("codelist.inf"), source);
    const RunOutcome outcome = convert(out, src.file("codelist.inf"));
    ASSERT_TRUE(outcome.ok()) << quendra::texts::describeFailure(outcome);
    EXPECT_EQ(testing::filesIn(out.path()), (std::map<std::string, std::string>{{"pale.dat", pal}}));
    EXPECT_EQ(outcome.counts.recordsWritten, (std::array<std::int64_t, kRegionCount>{300, 0, 0}));
    EXPECT_EQ(outcome.counts.cheatsKept, 300);
    EXPECT_EQ(outcome.counts.cheatsDropped, 100);
    EXPECT_EQ(outcome.counts.linesRead, 300 * 3 + 100 * 2 + 1);
}

// 200 PAL games, one US game, 100 PAL games more; us.dat fails. Game n
// (from 0) with a dropped cheat every game takes lines 5n+1 to 5n+5, so the
// US record is written at the header of game 201: line 1006.
struct FailureCase {
    const char* name;
    std::string reason;
    std::string detail;
};

std::string sourceWithUsGameAt200() {
    std::string source;
    for (int n = 0; n < 200; ++n) source += game(palSerial(n), true);
    source += game("SLUS-00001", true);
    for (int n = 200; n < 300; ++n) source += game(palSerial(n), true);
    return source + ".end\r\n";
}

std::string firstPalRecords(int count) {
    std::string pal;
    for (int n = 0; n < count; ++n) pal += record(palSerial(n), "PAL");
    return pal;
}

TEST_P(WriterModes, RegionFileThatIsADirectoryFailsTheRunBeforeAnyRecord) {
    TempDir out, src;
    fs::create_directory(out.path() / "us.dat");
    testing::writeBytes(src.file("codelist.inf"), sourceWithUsGameAt200());
    const RunOutcome outcome = convert(out, src.file("codelist.inf"));
    EXPECT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(outcome.reason, "cannot open");
    EXPECT_EQ(outcome.file, out.file("us.dat"));
    EXPECT_EQ(outcome.line, 0);
    EXPECT_EQ(outcome.counts.totalRecords(), 0);
    EXPECT_FALSE(fs::exists(out.path() / "pale.dat")) << "nothing written";
}

// Interrupted at the title of game 100 (line 5 * 100 + 2): the records
// written before stay whole and are the ones counted, none after the
// interrupt starts; writing in turn, that is exactly the 100 games before.
TEST_P(WriterModes, AnInterruptStopsTheRunBetweenTwoRecords) {
    TempDir out, src;
    testing::writeBytes(src.file("codelist.inf"), sourceWithUsGameAt200());
    Interruption interruption;
    RunOptions options;
    options.interruption = &interruption;
    // Progress told at every title line asks the run to stop at line 502.
    options.progress = {[&](std::int32_t line) {
                            if (line == 502) interruption.request(2);
                        },
                        std::chrono::milliseconds(0)};
    const RunOutcome outcome = convert(out, src.file("codelist.inf"), options);
    EXPECT_EQ(outcome.status, RunStatus::Interrupted);
    const std::int64_t written = outcome.counts.recordsWritten[0];
    if (GetParam()) {
        EXPECT_LE(written, 100);
    } else {
        EXPECT_EQ(written, 100);
    }
    EXPECT_EQ(outcome.counts.totalRecords(), written);
    EXPECT_EQ(testing::readBytes(out.path() / "pale.dat"), firstPalRecords(static_cast<int>(written)));
    EXPECT_FALSE(fs::exists(out.path() / "us.dat"));
}

// An interrupt requested before the run starts stops it before any record.
TEST_P(WriterModes, AnInterruptBeforeTheStartWritesNothing) {
    TempDir out, src;
    testing::writeBytes(src.file("codelist.inf"), sourceWithUsGameAt200());
    Interruption interruption;
    interruption.request(15);
    RunOptions options;
    options.interruption = &interruption;
    const RunOutcome outcome = convert(out, src.file("codelist.inf"), options);
    EXPECT_EQ(outcome.status, RunStatus::Interrupted);
    EXPECT_EQ(quendra::texts::describeAppendedBeforeFailure(outcome), "no record appended before the interrupt");
    EXPECT_TRUE(testing::filesIn(out.path()).empty());
}

#ifndef _WIN32
void expectStoppedAtTheUsRecord(const RunOutcome& outcome, const std::string& reason) {
    EXPECT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(outcome.reason, reason);
    EXPECT_EQ(outcome.line, 1006);
    EXPECT_EQ(outcome.counts.linesRead, 1006);
    EXPECT_EQ(outcome.counts.recordsWritten, (std::array<std::int64_t, kRegionCount>{200, 0, 0}));
    EXPECT_EQ(outcome.counts.cheatsKept, 200);
    EXPECT_EQ(outcome.counts.cheatsDropped, 201);
}

TEST_P(WriterModes, FullDiskStopsTheRunAtItsRecord) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir out, src;
    fs::create_symlink("/dev/full", out.path() / "us.dat");
    testing::writeBytes(src.file("codelist.inf"), sourceWithUsGameAt200());
    const RunOutcome outcome = convert(out, src.file("codelist.inf"));
    expectStoppedAtTheUsRecord(outcome, "cannot write");
    EXPECT_EQ(outcome.detail, "No space left on device");
    EXPECT_EQ(testing::filesIn(out.path()), (std::map<std::string, std::string>{{"pale.dat", firstPalRecords(200)}}));
}

// A file-size limit that the 150th record crosses: that record is cut back.
TEST_P(WriterModes, FileSizeLimitCutsTheFailingRecordBack) {
    TempDir out, src;
    testing::writeBytes(src.file("codelist.inf"), sourceWithUsGameAt200());
    const std::string before = firstPalRecords(149);
    const std::size_t limit = before.size() + record(palSerial(149), "PAL").size() / 2;
    const bool writerThread = GetParam();
    const bool reported = testing::runWithFileSizeLimit(limit, [&] {
        RunOptions options;
        options.writerThread = writerThread;
        const RunOutcome outcome = convertSource(src.file("codelist.inf"), out.str(), options);
        // Game 149's record is written at the header of game 150: line 751.
        return outcome.status == RunStatus::Failed && outcome.reason == "cannot write" && outcome.line == 751 &&
               outcome.counts.linesRead == 751 && outcome.counts.totalRecords() == 149 &&
               outcome.counts.cheatsDropped == 150 && outcome.detail == "File too large";
    });
    EXPECT_TRUE(reported) << "the outcome did not name the failure";
    EXPECT_EQ(testing::filesIn(out.path()), (std::map<std::string, std::string>{{"pale.dat", before}}));
}

#endif  // _WIN32

// The run stops at a failure of its own (the line counter's limit) while
// records wait for the writer: they are still written, the failure named
// is the run's own.
TEST_P(WriterModes, RecordsBeforeTheRunsOwnFailureAreWritten) {
    TempDir out;
    std::string source;
    for (int n = 0; n < 40; ++n) source += game(palSerial(n));
    source += "#\r\n" + std::string(100, '\r');
    const std::int32_t limit = 40 * 3 + 1 + 50;
    const RunOutcome outcome = convertUpToLine(out, source, limit);
    EXPECT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(outcome.reason, "line count exceeds " + std::to_string(limit));
    EXPECT_EQ(outcome.line, limit);
    EXPECT_EQ(outcome.counts.totalRecords(), 40);
    EXPECT_EQ(testing::filesIn(out.path()), (std::map<std::string, std::string>{{"pale.dat", firstPalRecords(40)}}));
}

// A write failure among the waiting records comes before the run's own
// later failure, as it would when writing in turn.
TEST_P(WriterModes, WriteFailureBeforeTheRunsOwnFailureIsTheOneReported) {
    TempDir out;
    fs::create_directory(out.path() / "us.dat");
    std::string source;
    for (int n = 0; n < 20; ++n) source += game(palSerial(n));
    source += game("SLUS-00001") + "#\r\n" + std::string(100, '\r');
    const RunOutcome outcome = convertUpToLine(out, source, 21 * 3 + 1 + 50);
    EXPECT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(outcome.reason, "cannot open");
    EXPECT_EQ(outcome.line, 21 * 3 + 1);
    EXPECT_EQ(outcome.counts.totalRecords(), 20);
    EXPECT_EQ(testing::filesIn(out.path()), (std::map<std::string, std::string>{{"pale.dat", firstPalRecords(20)}}));
}

INSTANTIATE_TEST_SUITE_P(InTurnAndOnAWriterThread, WriterModes, ::testing::Values(false, true),
                         [](const auto& test) { return std::string(test.param ? "WriterThread" : "InTurn"); });

}  // namespace
}  // namespace quendra::conversion
