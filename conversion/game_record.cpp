/*
 * Parses game headers and builds a game's record text: a section line from the serial, the type
 * line of its region, the name, the cheat count, then the cheat lines. writeGameRecord composes
 * the record, then appends it in one piece to its region's file in the app directory. When an
 * append fails, it tries to cut the written bytes back off the file and throws RunFailure.
 */
#include "conversion/game_record.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "conversion/conversion_run.h"

namespace quendra::conversion {

namespace {

// Characters first..last (1-based, inclusive) of text, as far as they exist.
std::string_view piece(std::string_view text, std::size_t first, std::size_t last) {
    // Past the end of the text this gives an empty piece, and substr clips a piece that runs past
    // it. For "ABCD-123", piece 6..8 gives "123" and piece 9..10 gives "".
    if (text.size() < first) return {};
    return text.substr(first - 1, last - first + 1);
}

constexpr std::string_view kLineEnd = "\r\n";

RunFailure systemFailure(std::string reason, const std::string& path, int errorNumber) {
    return RunFailure{std::move(reason), path, std::strerror(errorNumber)};
}

// Takes the bytes of a failed append back off the end of a regular file.
// The size is asked for only now, so that appends that succeed cost no
// more than open, write and close.
void cutBack(int fd, const std::string& path, std::size_t appended) {
    struct stat info {};
    const int statResult = fd >= 0 ? ::fstat(fd, &info) : ::stat(path.c_str(), &info);
    // Only regular files are cut back, and only when some bytes went in.
    if (statResult != 0 || !S_ISREG(info.st_mode) || appended == 0) return;
    // st_size already counts the appended bytes, so subtracting them gives the size before the
    // append; a negative result leaves the file as it is.
    const off_t before = info.st_size - static_cast<off_t>(appended);
    if (before < 0) return;
    // Truncates through the descriptor when there is one, and falls back to the path when there is
    // none or ftruncate fails.
    if (fd >= 0 && ::ftruncate(fd, before) == 0) return;
    (void)::truncate(path.c_str(), before);
}

}  // namespace

GameHeader parseGameHeader(std::string_view line) {
    // The line must not be empty, since its first character (the "#") is skipped. "#name#serial#"
    // gives name and serial, "#name" gives no serial, and "#name#" gives an empty one.
    const std::string_view fields = line.substr(1);
    const auto first = fields.find('#');
    if (first == std::string_view::npos) return {fields, std::nullopt};
    const std::string_view rest = fields.substr(first + 1);
    return {fields.substr(0, first), rest.substr(0, rest.find('#'))};
}

// "ABCD-01234" gives "[ABCD_012.34]": characters 1–4, 6–8 and 9–10, skipping the fifth, 13 bytes
// in all. A shorter serial gives shorter or empty parts.
void appendSectionLine(std::string& out, std::string_view serial) {
    out += '[';
    out += piece(serial, 1, 4);
    out += '_';
    out += piece(serial, 6, 8);
    out += '.';
    out += piece(serial, 9, 10);
    out += ']';
}

std::string sectionLine(std::string_view serial) {
    std::string line;
    line.reserve(13);
    appendSectionLine(line, serial);
    return line;
}

void composeGameRecord(std::string& out, std::string_view gameSerial, std::string_view gameName,
                       std::int32_t cheatCount, std::string_view cheatLines) {
    // Section, type, name and count lines take at most this much beside the name.
    constexpr std::size_t kHeadBytes = 13 + 2 + 5 + 2 + 2 + 2 + 2 + 11 + 2;
    // Beside the name and cheat lines, kHeadBytes adds 41 bytes, 11 of them for the longest int32
    // with its sign. The 4 covers the two line ends after the cheat lines.
    out.reserve(out.size() + kHeadBytes + gameName.size() + cheatLines.size() + 4);
    appendSectionLine(out, gameSerial);
    out += kLineEnd;
    out += regionInfo(regionOfSerial(gameSerial)).typeLine;
    out += kLineEnd;
    out += "n=";
    out += gameName;
    out += kLineEnd;
    out += "c=";
    char digits[16];
    // Sixteen bytes hold any int32, which takes at most 11 characters, so to_chars cannot run out
    // of room here.
    const auto counted = std::to_chars(std::begin(digits), std::end(digits), cheatCount);
    out.append(digits, counted.ptr);
    out += kLineEnd;
    out += cheatLines;
    out += kLineEnd;
    out += kLineEnd;
}

void appendWhole(const std::string& path, std::string_view data) {
    int fd;
    do {
        // Open is retried when a signal interrupts it. O_APPEND makes every write land at the
        // file's current end, and O_CREAT makes the file on first use.
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw systemFailure("cannot open", path, errno);

    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
        // A write that returns 0 is taken as a full disk (ENOSPC), so the loop cannot spin without
        // progress.
        if (wrote <= 0) {
            if (wrote < 0 && errno == EINTR) continue;
            const int error = wrote < 0 ? errno : ENOSPC;
            // Only the bytes counted in done reached the file, so only those are cut back.
            cutBack(fd, path, done);
            ::close(fd);
            throw systemFailure("cannot write", path, error);
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        // The descriptor is gone after close, so the cut is made by path, over all the bytes
        // written.
        cutBack(-1, path, done);
        throw systemFailure("cannot write", path, error);
    }
}

Region writeGameRecord(const std::string& appDir, std::string_view gameSerial, std::string_view gameName,
                       std::int32_t cheatCount, std::string_view cheatLines) {
    std::string record;
    // The 64 spare bytes exceed the 45 that composeGameRecord reserves beside the name and cheat
    // lines, so its own reserve does not grow the buffer again.
    record.reserve(cheatLines.size() + gameName.size() + 64);
    composeGameRecord(record, gameSerial, gameName, cheatCount, cheatLines);
    const Region region = regionOfSerial(gameSerial);
    // The file name is joined to appDir with no separator added, so appDir must already end with
    // one.
    appendWhole(appDir + std::string(regionInfo(region).fileName), record);
    return region;
}

}  // namespace quendra::conversion
