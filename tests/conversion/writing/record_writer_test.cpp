// The record writers between a run and the region files: the writer thread
// keeps the order of the records and the failure rules of writing in turn.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "conversion/interruption.h"
#include "conversion/records/conversion_run.h"
#include "conversion/run_failure.h"
#include "conversion/writing/region_file_writer.h"
#include "support/temp_dir.h"
#ifdef QUENDRA_WRITER_THREAD
#include "conversion/writing/threaded_record_writer.h"
#endif

namespace quendra::conversion {
namespace {

using testing::TempDir;

TEST(RegionFileWriter, AppendsEachRecordToTheFileOfItsRegion) {
    TempDir dir;
    RegionFileWriter writer(dir.str() + "/");
    const struct {
        Region region;
        std::string record;
    } records[] = {{Region::Us, "u1"}, {Region::Pal, "p1"}, {Region::Us, "u2"}, {Region::Jap, "j1"}};
    for (const auto& r : records) {
        std::string bytes = r.record;
        writer.write(RecordInfo{r.region, 1, 1, 0}, bytes);
    }
    EXPECT_EQ(testing::filesIn(dir.path()),
              (std::map<std::string, std::string>{{"pale.dat", "p1"}, {"jap.dat", "j1"}, {"us.dat", "u1u2"}}));
}

// Records gathered into blocks before they are written (as the page's
// engine writes them): a file takes a block once it holds gatherBytes, and
// whatever is gathered when a record is interrupted and at finish; the
// bytes in the end are those of a write per record.
TEST(RegionFileWriter, GatheredRecordsAreWrittenInBlocksAndAtTheEnd) {
    using Files = std::map<std::string, std::string>;
    const Files whole{{"pale.dat", "p1"}, {"jap.dat", "j1"}, {"us.dat", "u1u2"}};
    const struct {
        const char* name;
        std::size_t gatherBytes;
        bool interrupted;  // a fifth record is interrupted before finish
        Files beforeFinish;
    } cases[] = {
        {"a write per record", 0, false, whole},
        {"blocks of 4 bytes", 4, false, {{"pale.dat", ""}, {"jap.dat", ""}, {"us.dat", "u1u2"}}},
        {"blocks larger than the run", 1 << 20, false, {{"pale.dat", ""}, {"jap.dat", ""}, {"us.dat", ""}}},
        {"interrupted, a write per record", 0, true, whole},
        {"interrupted, blocks larger than the run", 1 << 20, true, whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Interruption interruption;
        RegionFileWriter writer(dir.str() + "/", &interruption, c.gatherBytes);
        const std::pair<Region, const char*> records[] = {
            {Region::Us, "u1"}, {Region::Pal, "p1"}, {Region::Us, "u2"}, {Region::Jap, "j1"}};
        for (const auto& [region, record] : records) {
            std::string bytes = record;
            writer.write(RecordInfo{region, 1, 1, 0}, bytes);
        }
        if (c.interrupted) {
            interruption.request(2);
            std::string bytes = "u3";
            EXPECT_THROW(writer.write(RecordInfo{Region::Us, 1, 1, 0}, bytes), RunFailure);
        }
        EXPECT_EQ(testing::filesIn(dir.path()), c.beforeFinish);
        writer.finish();
        EXPECT_EQ(testing::filesIn(dir.path()), whole);
    }
}

// A region file whose last line has no line end (CR LF or a lone CR; a lone
// LF ends no line) gets CR LF before the run's first record to it, in the
// same write; any other file keeps its bytes.
TEST(RegionFileWriter, EndsAnUnfinishedLastLineBeforeTheFirstRecord) {
    const struct {
        const char* name;
        std::optional<std::string> before;  // none: no such file
        std::string after;                  // after the records "r1" and "r2"
    } cases[] = {
        {"missing", std::nullopt, "r1r2"},
        {"empty", "", "r1r2"},
        {"ends_with_crlf", "x\r\n", "x\r\nr1r2"},
        {"ends_with_cr", "x\r", "x\rr1r2"},
        {"ends_with_lf", "x\n", "x\n\r\nr1r2"},
        {"ends_with_cr_lf_after_lf", "x\n\r\n", "x\n\r\nr1r2"},
        {"unfinished", "[SLUS_001.23]\r\nc1=80000000 0001", "[SLUS_001.23]\r\nc1=80000000 0001\r\nr1r2"},
        {"one_byte", "x", "x\r\nr1r2"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.before) testing::writeBytes(dir.file("us.dat"), *c.before);
        RegionFileWriter writer(dir.str());
        for (const char* record : {"r1", "r2"}) {
            std::string bytes = record;
            writer.write(RecordInfo{Region::Us, 1, 1, 0}, bytes);
        }
        EXPECT_EQ(testing::readBytes(dir.file("us.dat")), c.after) << c.name;
    }
}

#ifdef QUENDRA_WRITER_THREAD

// Keeps what it is given; fails at one record, as a full disk would.
class ListWriter : public RecordWriter {
public:
    explicit ListWriter(int failAt) : failAt_(failAt) {}
    void write(const RecordInfo&, std::string& record) override {
        if (static_cast<int>(written.size()) + 1 == failAt_) throw RunFailure{"cannot write", "x.dat", "full"};
        written.push_back(record);
    }
    std::vector<std::string> written;

private:
    int failAt_;
};

struct HandOverCase {
    const char* name;
    std::size_t slots;
    int records;
    int failAt;  // 1-based; 0: none fails
};

class ThreadedHandOver : public ::testing::TestWithParam<HandOverCase> {};

// Record n has n cheats, header line 10 n, and the run had dropped n - 1
// cheats when it was handed over.
RecordInfo infoOf(int n) {
    return RecordInfo{n % 2 == 0 ? Region::Pal : Region::Us, 10 * n, n, n - 1};
}

TEST_P(ThreadedHandOver, WritesInOrderAndStopsAtTheFirstFailure) {
    const HandOverCase& c = GetParam();
    ListWriter target(c.failAt);
    std::optional<LateWriteFailure> failure;
    {
        ThreadedRecordWriter writer(target, c.slots);
        std::string buffer;  // reused, as the run does
        try {
            for (int n = 1; n <= c.records; ++n) {
                buffer.clear();
                buffer += "record " + std::to_string(n);
                writer.write(infoOf(n), buffer);
            }
            writer.finish();
        } catch (const LateWriteFailure& late) {
            failure = late;
        }
    }
    const int whole = c.failAt == 0 ? c.records : c.failAt - 1;
    ASSERT_EQ(target.written.size(), static_cast<std::size_t>(whole)) << "nothing after the failing record";
    for (int n = 1; n <= whole; ++n) EXPECT_EQ(target.written[n - 1], "record " + std::to_string(n));
    ASSERT_EQ(failure.has_value(), c.failAt != 0);
    if (!failure) return;
    EXPECT_EQ(failure->failure.reason, "cannot write");
    EXPECT_EQ(failure->failure.file, "x.dat");
    EXPECT_EQ(failure->line, 10 * c.failAt);
    EXPECT_EQ(failure->counts.linesRead, 10 * c.failAt);
    EXPECT_EQ(failure->counts.totalRecords(), whole);
    EXPECT_EQ(failure->counts.recordsWritten[static_cast<std::size_t>(Region::Pal)], whole / 2);
    EXPECT_EQ(failure->counts.cheatsKept, static_cast<std::int64_t>(whole) * (whole + 1) / 2);
    EXPECT_EQ(failure->counts.cheatsDropped, c.failAt - 1);
}

INSTANTIATE_TEST_SUITE_P(SlotsAndFailures, ThreadedHandOver,
                         ::testing::Values(HandOverCase{"none_fail", 4, 200, 0}, HandOverCase{"one_slot", 1, 50, 0},
                                           HandOverCase{"first_fails", 4, 200, 1},
                                           HandOverCase{"middle_fails", 4, 200, 97},
                                           HandOverCase{"last_fails", 32, 200, 200},
                                           HandOverCase{"one_slot_middle_fails", 1, 50, 20},
                                           HandOverCase{"fewer_records_than_slots", 32, 3, 2}),
                         [](const auto& test) { return std::string(test.param.name); });

// Records still waiting when the writer goes away are written, as a run
// that stops on a failure of its own expects of the records before it.
TEST(ThreadedRecordWriter, WritesWhatWaitsWhenDestroyed) {
    ListWriter target(0);
    {
        ThreadedRecordWriter writer(target, 8);
        for (int n = 1; n <= 5; ++n) {
            std::string bytes = std::to_string(n);
            writer.write(infoOf(n), bytes);
        }
    }
    EXPECT_EQ(target.written, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

#endif  // QUENDRA_WRITER_THREAD

}  // namespace
}  // namespace quendra::conversion
