/*
 * Runs the built converter as a child process on generated oversized inputs and checks that it
 * exits with 0 and that its peak resident memory stays within a bound. convertQuietly forks, sends
 * the child's stdout and stderr to /dev/null, execs the program and reaps it with wait4 to get
 * both status and peak memory. writeRepeated builds each input from one piece repeated many times.
 * The memory bounds are skipped in sanitized builds, whose own overhead would distort them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace {

using quendra::testing::TempDir;

const std::string kConvert = QUENDRA_CONVERT;
constexpr long kMiB = 1024 * 1024;

struct Finished {
    int exitCode = -1;
    long peakKiB = 0;
};

// The child exits with 127 when execl fails, and exitCode is -1 when the child did not exit
// normally, for instance on a signal.
Finished convertQuietly(const std::string& source, const std::string& outDir) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(kConvert.c_str(), kConvert.c_str(), "-o", outDir.c_str(), source.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    // ru_maxrss is given in kilobytes on Linux, the unit peakKiB assumes.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

void writeRepeated(const std::string& path, const std::string& piece, long count, const std::string& tail = "") {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (long i = 0; i < count; ++i) std::fwrite(piece.data(), 1, piece.size(), file);
    std::fwrite(tail.data(), 1, tail.size(), file);
    std::fclose(file);
}

bool sanitized() {
    return QUENDRA_SANITIZED != 0;
}

// One 200 MB line without a line end: converted without a crash, with
// memory in proportion to that line.
TEST(HostileSizes, OneHugeLineWithoutLineEnd) {
    TempDir dir;
    writeRepeated(dir.file("huge.inf"), "\"" + std::string(kMiB - 1, 'x'), 1);
    writeRepeated(dir.file("huge.inf"), std::string(kMiB, 'x'), 200);
    const Finished run = convertQuietly(dir.file("huge.inf"), dir.str());
    EXPECT_EQ(run.exitCode, 0);
    RecordProperty("peak_rss_kib", std::to_string(run.peakKiB));
    if (!sanitized()) {
        // 200 MiB is 204,800 KiB, so this bound of 614,400 KiB allows three times the size of the
        // line.
        EXPECT_LT(run.peakKiB, 3 * 200 * 1024) << "KiB";
    }
}

// Ten million empty lines: memory does not follow the file's size.
TEST(HostileSizes, TenMillionEmptyLines) {
    TempDir dir;
    writeRepeated(dir.file("empty-lines.inf"), "\r\n", 10'000'000, "#G#SLUS-1\r\n\"T\r\n1\r\n.end\r\n");
    const Finished run = convertQuietly(dir.file("empty-lines.inf"), dir.str());
    EXPECT_EQ(run.exitCode, 0);
    RecordProperty("peak_rss_kib", std::to_string(run.peakKiB));
    if (!sanitized()) {
        // The 10,000,000 line ends alone take 20,000,000 bytes, more than this 16 MiB bound, so
        // the program cannot hold the whole file in memory.
        EXPECT_LT(run.peakKiB, 16 * 1024) << "KiB";
    }
    EXPECT_EQ(quendra::testing::readBytes(dir.path() / "us.dat"),
              "[SLUS_1.]\r\nt=US\r\nn=G\r\nc=1\r\nd1=T\r\nc1=1\r\n\r\n");
}

}  // namespace
