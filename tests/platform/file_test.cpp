// The file layer as every system has it: paths joined, results carried,
// appends, the last byte, sizes, sources, sequential reads and names
// outside ASCII.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/file.h"
#include "platform/messages.h"
#include "support/temp_dir.h"

namespace quendra::platform {
namespace {

using testing::TempDir;

// Every case makes its own TempDir, puts bytes there with the testing helpers, calls one function
// of the layer and compares its result. Results are FileResult values, or FileStatus when there is
// no value: they hold either the value or a FileError, whose message is compared as exact text and
// whose opening flag says whether the failure came when opening. Messages come in two kinds: the
// system's own, capitalised ("Is a directory"), and the layer's own, lower case ("is a
// directory").
TEST(JoinPath, OneSeparatorBetween) {
    const std::string s(1, kPathSeparator);
    // An empty folder gives the bare name with no leading separator, and a folder that already
    // ends in a separator gets no second one; on Windows either slash counts as that separator.
    const struct {
        std::string dir, name, joined;
    } cases[] = {
        {"dir", "us.dat", "dir" + s + "us.dat"},
        {"dir" + s, "us.dat", "dir" + s + "us.dat"},
        {"", "us.dat", "us.dat"},
#ifdef _WIN32
        {"C:/data/", "us.dat", "C:/data/us.dat"},
        {"C:\\", "us.dat", "C:\\us.dat"},
#else
        {"/", "us.dat", "/us.dat"},
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(joinPath(c.dir, c.name), c.joined) << c.dir;
}

TEST(WithTrailingSeparator, AddsOneWhereThereIsNone) {
    const std::string s(1, kPathSeparator);
    EXPECT_EQ(withTrailingSeparator("dir"), "dir" + s);
    EXPECT_EQ(withTrailingSeparator("dir" + s), "dir" + s);
    // An empty path stays empty rather than becoming the root.
    EXPECT_EQ(withTrailingSeparator(""), "");
#ifdef _WIN32
    // A path that ends in a forward slash counts as ending in a separator on Windows, so nothing
    // is added.
    EXPECT_EQ(withTrailingSeparator("C:/data/"), "C:/data/");
    EXPECT_EQ(withTrailingSeparator("C:\\Program Files\\Quendra"), "C:\\Program Files\\Quendra\\");
    EXPECT_EQ(withTrailingSeparator("C:\\"), "C:\\");
#endif
}

TEST(FileResult, CarriesAValueOrWhyNot) {
    // A FileResult is built straight from a value or from a FileError; both ok() and the bool test
    // are read.
    const FileResult<int> value = 7;
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(value.value(), 7);
    // A FileError given only a message has opening false.
    const FileResult<int> failed = FileError{"is not a regular file"};
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "is not a regular file");
    EXPECT_FALSE(failed.error().opening);
    // A default-built FileStatus is success.
    const FileStatus done;
    EXPECT_TRUE(done.ok());
    const FileStatus refused = FileError{"Permission denied", true};
    EXPECT_TRUE(refused.error().opening);
}

TEST(File, AppendCreatesThenAppends) {
    TempDir dir;
    const std::string path = dir.file("pale.dat");
    ASSERT_TRUE(appendWhole(path, "one\r\n"));
    ASSERT_TRUE(appendWhole(path, "two\r\n"));
    EXPECT_EQ(testing::readBytes(path), "one\r\ntwo\r\n");
    // Appending to a folder fails as it opens, with the system's message.
    const FileStatus intoDirectory = appendWhole(dir.str(), "x");
    ASSERT_FALSE(intoDirectory);
    EXPECT_EQ(intoDirectory.error().message, "Is a directory");
    EXPECT_TRUE(intoDirectory.error().opening);
}

TEST(File, EndsInsideALine) {
    const struct {
        const char* bytes;
        bool inside;
    } cases[] = {{"", false},      {"a", true},  {"a\r", false},  {"a\n", true},           {"a\r\n", false},
                 {"a\r\nb", true}, {"\n", true}, {"\r\n", false}, {"\xEF\xBB\xBF", false}, {"\xEF\xBB\xBFx", true}};
    // Only a final CR or CR LF counts as a line ended: "a\n" is still inside a line, "a\r" is not.
    // The three-byte prefix alone counts as no line at all.
    for (const auto& c : cases) {
        TempDir dir;
        testing::writeBytes(dir.file("us.dat"), c.bytes);
        EXPECT_EQ(endsInsideALine(dir.file("us.dat")), c.inside) << ::testing::PrintToString(c.bytes);
    }
    TempDir dir;
    // A missing file or a folder answers false rather than failing.
    EXPECT_FALSE(endsInsideALine(dir.file("missing")));
    EXPECT_FALSE(endsInsideALine(dir.str()));
}

TEST(File, RegularFileSize) {
    TempDir dir;
    testing::writeBytes(dir.file("us.dat"), "12345");
    const FileResult<std::uint64_t> size = regularFileSize(dir.file("us.dat"));
    ASSERT_TRUE(size);
    EXPECT_EQ(size.value(), 5u);
    // The folder gets the layer's own message, while the missing file gets the system's.
    EXPECT_EQ(regularFileSize(dir.str()).error().message, "is not a regular file");
    EXPECT_EQ(regularFileSize(dir.file("missing")).error().message, "No such file or directory");
}

TEST(File, SequentialReadsAndItsFailures) {
    TempDir dir;
    testing::writeBytes(dir.file("codelist.inf"), "0123456789");
    FileResult<SequentialFile> opened = SequentialFile::open(dir.file("codelist.inf"));
    ASSERT_TRUE(opened);
    // Moving out of the result hands the open file to the local object.
    SequentialFile file = std::move(opened).value();
    char buffer[4];
    std::string read;
    // Reads of 4 bytes come back as 4, 4 and 2 bytes here; a read of 0 ends the loop, and so does
    // a failure.
    for (FileResult<std::size_t> got = file.read(buffer, 4); got && got.value() > 0; got = file.read(buffer, 4)) {
        read.append(buffer, got.value());
    }
    EXPECT_EQ(read, "0123456789");
    const FileResult<SequentialFile> missing = SequentialFile::open(dir.file("missing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory");
    // A missing file counts as a failure while opening.
    EXPECT_TRUE(missing.error().opening);
}

TEST(File, SourcesAndFoldersAreJudged) {
    TempDir dir;
    testing::writeBytes(dir.file("codelist.inf"), "x");
    testing::writeBytes(dir.file("empty.inf"), "");
    const struct {
        const char* name;
        std::string path;
        const char* source;  // checkSource's answer
        bool directory;
    } cases[] = {
        {"a file", dir.file("codelist.inf"), "fine", false},
        {"an empty file", dir.file("empty.inf"), "is empty", false},
        {"a folder", dir.str(), "is a directory", true},
        {"a missing file", dir.file("missing.inf"), "No such file or directory", false},
    };
    // An empty file is refused as a source, and isDirectory is checked on the same paths.
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf(checkSource(c.path)), c.source) << c.name;
        EXPECT_EQ(isDirectory(c.path), c.directory) << c.name;
    }
}

// A region file is read while a run holds it for appending. The objects
// moved from are gone before the others are used: each leaves its file to
// the object it was moved to.
TEST(File, AHeldFileIsReadMeanwhile) {
    TempDir dir;
    const std::string path = dir.file("us.dat");
    // The optionals keep each file open after its FileResult's scope has ended.
    std::optional<AppendingFile> held;
    {
        FileResult<AppendingFile> opened = AppendingFile::open(path);
        ASSERT_TRUE(opened);
        held.emplace(std::move(opened).value());
    }
    ASSERT_TRUE(held->append("one\r\n"));
    std::optional<SequentialFile> reader;
    {
        FileResult<SequentialFile> opened = SequentialFile::open(path);
        ASSERT_TRUE(opened);
        reader.emplace(std::move(opened).value());
    }
    char buffer[16];
    // The reader sees the first record before the file is closed.
    const FileResult<std::size_t> got = reader->read(buffer, sizeof buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(buffer, got.value()), "one\r\n");
    ASSERT_TRUE(held->append("two\r\n"));
    EXPECT_TRUE(held->close());
    // After close the file holds both records, in the order they were appended.
    EXPECT_EQ(testing::readBytes(path), "one\r\ntwo\r\n");
}

// Paths are UTF-8 text on every system: a name outside ASCII reaches the
// system as what it spells.
TEST(File, PathsOutsideAsciiAreTheNamesTheySpell) {
    TempDir dir;
    const std::string folder = joinPath(dir.str(), "Zo\xC3\xAB");  // Zoë
    ASSERT_TRUE(makePrivateDirectory(folder));
    const std::string path = joinPath(folder, "\xD0\xA1\xD0\xBF.dat");  // Сп.dat
    ASSERT_TRUE(appendWhole(path, "one\r\n"));
    // The bytes are read back through utf8Path, so they are found under the name the UTF-8 text
    // spells.
    EXPECT_EQ(testing::readBytes(testing::utf8Path(path)), "one\r\n");
    const FileResult<std::uint64_t> size = regularFileSize(path);
    ASSERT_TRUE(size);
    // The 5 is the five bytes of "one\r\n".
    EXPECT_EQ(size.value(), 5u);
}

}  // namespace
}  // namespace quendra::platform
