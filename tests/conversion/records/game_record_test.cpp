/*
 * Checks three steps of turning a source game into a region-file record: splitting a header line
 * into name and serial, choosing the region, type line and section name from the serial's
 * characters, and laying out one record. appendGameRecord repeats what a run does with a record.
 * It composes the record into a string and hands it to a RegionFileWriter along with the serial's
 * region. The last tests can then see the bytes that reach each region file, and the RunFailure
 * raised when a file cannot be opened.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "conversion/records/conversion_run.h"
#include "conversion/records/game_record.h"
#include "conversion/writing/region_file_writer.h"
#include "support/temp_dir.h"

namespace quendra::conversion {
namespace {

using testing::TempDir;

// The name runs from after the first '#' to the next one, and the serial is the field after that,
// with blanks kept. Fields past the second are dropped, as "#A#B#C#D" shows. A line with no second
// '#' has no serial at all, while "#Sample Game#" has an empty one.
TEST(ParseGameHeader, SplitsNameAndSerialWithoutTrimming) {
    const struct {
        std::string line;
        std::string name;
        std::optional<std::string> serial;
    } cases[] = {
        {"#Sample Game#ABES-01234#", "Sample Game", "ABES-01234"},
        {"#Sample Game#ABPS-00001", "Sample Game", "ABPS-00001"},
        {"#Sample Game# ABES-01234", "Sample Game", " ABES-01234"},
        {"##ABUS-01234", "", "ABUS-01234"},
        {"#Sample Game##", "Sample Game", ""},
        {"#Sample Game#", "Sample Game", ""},
        {"#A#B#C#D", "A", "B"},
        {"# spaced # serial #", " spaced ", " serial "},
        {"#Only a name", "Only a name", std::nullopt},
        {"#", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const GameHeader header = parseGameHeader(c.line);
        EXPECT_EQ(header.name, c.name) << c.line;
        ASSERT_EQ(header.serial.has_value(), c.serial.has_value()) << c.line;
        if (c.serial) {
            EXPECT_EQ(*header.serial, *c.serial) << c.line;
        }
    }
}

// A serial of at least four characters is PAL when its third character is 'E' and JAP when it is
// 'P'; anything else, lower case and shorter serials included, is US. The section name takes
// characters 1 to 4, then '_', characters 5 to 7, '.', characters 8 to 9, and drops the rest:
// "ABPS-0123456" gives "[ABPS_012.34]".
TEST(RegionAndSection, SerialPositionsChooseFileTypeAndSection) {
    const struct {
        std::string serial;
        std::string file, type, section;
    } cases[] = {
        {"ABES-01234", "pale.dat", "t=PAL", "[ABES_012.34]"},
        {"ABPS-00001", "jap.dat", "t=JAP", "[ABPS_000.01]"},
        {"ABUS-01234", "us.dat", "t=US", "[ABUS_012.34]"},
        {"ABes-01234", "us.dat", "t=US", "[ABes_012.34]"},
        {" ABES-01234", "us.dat", "t=US", "[ ABE_-01.23]"},
        {"AB", "us.dat", "t=US", "[AB_.]"},
        {"ABE", "us.dat", "t=US", "[ABE_.]"},
        {"ABES", "pale.dat", "t=PAL", "[ABES_.]"},
        {"ABES-0", "pale.dat", "t=PAL", "[ABES_0.]"},
        {"ABES-012", "pale.dat", "t=PAL", "[ABES_012.]"},
        {"ABES-0123", "pale.dat", "t=PAL", "[ABES_012.3]"},
        {"ABPS-0123456", "jap.dat", "t=JAP", "[ABPS_012.34]"},
        {"", "us.dat", "t=US", "[_.]"},
    };
    for (const auto& c : cases) {
        const RegionInfo& info = regionInfo(regionOfSerial(c.serial));
        EXPECT_EQ(info.fileName, c.file) << c.serial;
        EXPECT_EQ(info.typeLine, c.type) << c.serial;
        EXPECT_EQ(sectionLine(c.serial), c.section) << c.serial;
    }
}

TEST(ComposeGameRecord, LayoutOfOneRecord) {
    std::string record;
    // The record is the section line, the type line, the n= and c= lines, then the cheat block
    // closed by one line end, then an empty line that ends the record.
    composeGameRecord(record, "ABES-01234", "Sample Game", 2,
                      "d1=Infinite Lives\r\nc1=8001A2B4 0063\r\nd2=Max Money\r\nc2=8001C000 FFFF,8001C002 000F");
    EXPECT_EQ(record,
              "[ABES_012.34]\r\nt=PAL\r\nn=Sample Game\r\nc=2\r\n"
              "d1=Infinite Lives\r\nc1=8001A2B4 0063\r\nd2=Max Money\r\nc2=8001C000 FFFF,8001C002 000F\r\n\r\n");
}

// One record composed and appended the way a run does it.
void appendGameRecord(const std::string& folder, std::string_view serial, std::string_view name,
                      std::int32_t cheatCount, std::string_view cheatLines) {
    std::string record;
    composeGameRecord(record, serial, name, cheatCount, cheatLines);
    RegionFileWriter(folder).write(RecordInfo{regionOfSerial(serial)}, record);
}

TEST(AppendGameRecord, AppendsAfterTheLastByteAndCreatesMissingFiles) {
    TempDir dir;
    // An existing file whose last line has no line end, so the append has to add one before the
    // record starts.
    testing::writeBytes(dir.file("us.dat"), "no line end");
    // This block already ends in CRLF, so the record gains a further line end before its closing
    // empty line; jap.dat does not exist yet and the second call creates it.
    appendGameRecord(dir.str(), "ABUS-1", "", 1, "d1=x\r\n");
    appendGameRecord(dir.str(), "ABPS-1", "J", 1, "d1=y");
    EXPECT_EQ(testing::readBytes(dir.file("us.dat")),
              "no line end\r\n[ABUS_1.]\r\nt=US\r\nn=\r\nc=1\r\nd1=x\r\n\r\n\r\n");
    EXPECT_EQ(testing::readBytes(dir.file("jap.dat")), "[ABPS_1.]\r\nt=JAP\r\nn=J\r\nc=1\r\nd1=y\r\n\r\n");
}

TEST(AppendGameRecord, RegionFileThatIsADirectoryFailsToOpen) {
    TempDir dir;
    // A directory at the region file's path makes the open fail; the failure carries the reason,
    // that path and a non-empty detail.
    std::filesystem::create_directory(dir.path() / "pale.dat");
    try {
        appendGameRecord(dir.str(), "ABES-01234", "G", 1, "d1=x");
        FAIL() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.reason, "cannot open");
        EXPECT_EQ(failure.file, dir.file("pale.dat"));
        EXPECT_FALSE(failure.detail.empty());
    }
}

}  // namespace
}  // namespace quendra::conversion
