#pragma once

// The file system as the engine and the key store see it. Paths are UTF-8
// text on every system; each implementation, the *_posix.cpp and the
// *_win32.cpp files (plain files, paths, appending, replacement), turns
// them into what its system calls take, and file.cpp and replacement.cpp
// hold what does not depend on the system. Every operation that can fail gives a
// FileResult: its value, or a FileError with the system's own message ("No
// such file or directory") or the layer's ("is not a regular file"), never
// an error code, so that callers stay free of any system header.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quendra::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

struct FileError {
    std::string message;
    bool opening = false;  // the file could not be opened, rather than read or written
};

// A value, or why it could not be had.
template <typename T>
class [[nodiscard]] FileResult {
public:
    FileResult(T value) : value_(std::move(value)) {}
    FileResult(FileError error) : error_(std::move(error)) {}

    bool ok() const noexcept { return value_.has_value(); }
    explicit operator bool() const noexcept { return ok(); }
    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    const FileError& error() const { return *error_; }

private:
    std::optional<T> value_;
    std::optional<FileError> error_;
};

// Done, or why not.
template <>
class [[nodiscard]] FileResult<void> {
public:
    FileResult() = default;
    FileResult(FileError error) : error_(std::move(error)) {}

    bool ok() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return ok(); }
    const FileError& error() const { return *error_; }

private:
    std::optional<FileError> error_;
};

using FileStatus = FileResult<void>;

// The words of the C library for an errno value, the same on every system.
std::string systemMessage(int errorNumber);

// A file read once from its start to its end, in blocks.
class SequentialFile {
public:
    static FileResult<SequentialFile> open(const std::string& path);
    ~SequentialFile();
    SequentialFile(SequentialFile&& other) noexcept;
    SequentialFile& operator=(SequentialFile&&) = delete;
    SequentialFile(const SequentialFile&) = delete;
    SequentialFile& operator=(const SequentialFile&) = delete;

    // Reads up to size bytes into buffer; 0 at the end of the file.
    FileResult<std::size_t> read(char* buffer, std::size_t size);

private:
    explicit SequentialFile(std::intptr_t handle) noexcept : handle_(handle) {}
    std::intptr_t handle_;
};

// A file that records are appended to from the first to the last of a
// run: opened once (created when missing; a link is followed, also one
// whose file is not there yet), then each append one write. It never
// waits for a FIFO's reader: a FIFO no one reads, or a socket, fails to
// open with "is not a regular file"; a directory with "Is a directory". A
// failure to open says so (FileError::opening). On Windows, a file that
// another program holds with writing refused is tried again for up to ten
// seconds before the open fails.
class AppendingFile {
public:
    static FileResult<AppendingFile> open(const std::string& path);
    // Closes the file when close() was not called.
    ~AppendingFile();
    AppendingFile(AppendingFile&& other) noexcept;
    AppendingFile& operator=(AppendingFile&&) = delete;
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    // Appends data whole with one write. When the write fails, what it
    // wrote is cut back off the end of a regular file, so no part of data
    // stays.
    FileStatus append(std::string_view data);
    // Whether path still names the file that was opened: false once another
    // program moved, deleted or replaced it, when appends no longer reach
    // path.
    bool stillAt(const std::string& path) const;
    // Closes now; a write error that the system reports only at the close
    // shows up here.
    FileStatus close();

private:
    AppendingFile(std::intptr_t handle, bool sharedWithWriters) noexcept
        : handle_(handle), sharedWithWriters_(sharedWithWriters) {}
    std::intptr_t handle_;
    bool sharedWithWriters_;  // Windows: another program keeps it open for writing too
};

// Appends data to the file at path with one AppendingFile of its own:
// opened, appended to and closed.
FileStatus appendWhole(const std::string& path, std::string_view data);

// Whether the file at path can take appends, asked before the first,
// writing nothing: "Is a directory"; "is not a regular file" for a FIFO, a
// socket or a block device; the system's message when the user may not
// write it ("Permission denied"). Fine for a regular file the user may
// write, a character device such as /dev/null (which takes the data as a
// file would), or a missing file (whether it can be made is its folder's
// question). A link is followed as appending follows it: one whose file is
// missing is judged by the folder that file would be made in ("links to
// /x/us.dat: No such file or directory").
FileStatus checkAppendTarget(const std::string& path);

// Whether the file at path can be put anew in its place (as FileReplacement
// does), asked before anything is written: a regular file, or none yet,
// that the user may read and write, in a folder that takes the new file
// and lets the user replace it. Links are followed, dangling ones too, and
// a refusal names the file and folder concerned. (A missing file that no
// link leads to is its folder's question, as for checkAppendTarget.)
FileStatus checkReplaceTarget(const std::string& path);

// True when path names a non-empty regular file that does not end with a
// line end (CR LF or a lone CR), so that text appended to it would run on
// from its last line. A lone LF does not end a line, and a file that holds
// only a UTF-8 byte order mark has no line to end. False otherwise, also
// when the file cannot be read.
bool endsInsideALine(const std::string& path);
// The rule itself, on a file of size bytes whose last (up to three) bytes
// are lastBytes.
bool lastLineIsOpen(std::uint64_t size, std::string_view lastBytes);

// The path that writing to path reaches: every symbolic link followed,
// also a last one whose file does not exist yet (a relative link is taken
// from its own folder). path itself when it is no link. "Too many levels
// of symbolic links" for a loop. On Windows the links are symbolic links
// and junctions, and where the file at their end exists, the path is the
// one the system gives for it, with links in the folders above followed too.
FileResult<std::string> followLinks(const std::string& path);

// True when path names a directory (or a link to one).
bool isDirectory(const std::string& path);

// The size of the regular file at path: "is not a regular file" for
// anything else (a directory, a device).
FileResult<std::uint64_t> regularFileSize(const std::string& path);

// Whether path can be read as a source: the system's message, "is a
// directory", "is not a regular file" or "is empty" when not.
FileStatus checkSource(const std::string& path);

// Whether dir can take new files: the system's message, "is not a
// directory" or "is not writable: <message>" when not.
FileStatus checkWritableDirectory(const std::string& dir);

// Creates dir and its missing parents. Fine when dir is a directory
// afterwards. On POSIX systems each new one is readable and writable by the
// user alone; on Windows it takes the access list its parent passes on,
// which in the user's profile, where userDataDirectory lies, lets in only
// the user, the system and the administrators.
FileStatus makePrivateDirectory(const std::string& dir);

// Whether makePrivateDirectory(dir) would succeed, found without creating
// anything: fine when dir is a directory already or could be made, else
// the reason it would give.
FileStatus checkDirectoryCreation(const std::string& dir);

// The user's home folder: $HOME, else the user's entry in the password
// database on POSIX systems; %USERPROFILE% on Windows.
FileResult<std::string> homeDirectory();

// The user's own folder for Quendra's data, not necessarily existing yet:
// $XDG_DATA_HOME/quendra (by default ~/.local/share/quendra) on POSIX
// systems, %LOCALAPPDATA%\Quendra on Windows. The error names what the
// system lacks to name one ("HOME is not set").
FileResult<std::string> userDataDirectory();

// Every byte of the settings file at path; a missing file is created empty.
// The file is never left open. One attempt.
FileResult<std::string> readWholeCreating(const std::string& path);

// Gives the settings file at path exactly text as its content, replacing a
// regular file atomically (a temporary file beside it, flushed, put in its
// place) and keeping what FileReplacement keeps of it, and any symbolic
// link. A file the caller may not write stays unchanged. On failure
// the original content is intact and no temporary file remains.
FileStatus rewriteWhole(const std::string& path, std::string_view text);

// What a file is at one moment (which file, its size, when it was last
// written or changed in any way), to tell whether another program changed,
// replaced or removed it since. A missing file has a stamp too. Links are
// followed.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t identity = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the system's finest unit
    std::int64_t changed = 0;   // the status change time where the system keeps one
    bool operator==(const FileStamp&) const = default;
};
FileResult<FileStamp> stampOf(const std::string& path);

// A file of the program's own, written, then read back from its start,
// made in the folder of path (so that it is on the same disk). It has no
// name where the system allows (Linux), or one for as short a time as the
// system lets it (a moment on POSIX systems; on Windows it is deleted when
// its handle closes, by the system also when the program is killed).
// Nothing of it stays when it goes or the program dies.
class ScratchFile {
public:
    static FileResult<ScratchFile> createBeside(const std::string& path);
    ~ScratchFile();
    ScratchFile(ScratchFile&& other) noexcept;
    ScratchFile& operator=(ScratchFile&&) = delete;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    FileStatus write(std::string_view bytes);
    // Goes back to the start: the reads that follow give what was written.
    FileStatus rewind();
    // Reads up to size bytes into buffer; 0 at the end.
    FileResult<std::size_t> read(char* buffer, std::size_t size);
    std::uint64_t size() const noexcept { return size_; }

private:
    explicit ScratchFile(std::intptr_t handle) noexcept : handle_(handle) {}
    std::intptr_t handle_;
    std::uint64_t size_ = 0;
};

// A new version of the file at path, written beside it and put in its
// place at once by putInPlace: until then the file is as it was, and a
// reader that holds the old file open reads the old bytes whole. Links
// are followed, dangling ones too: the link stays and names the new file.
// On POSIX systems the old file's permission bits and, where allowed, its
// owner pass to the new one; on Windows its hidden, system, archive and
// not-indexed attributes do, and the new file takes the access list its
// folder passes on. Refused for anything but a regular file or a missing one, and for a
// file the user may not write. The new file has no name until it is put
// in place where the system allows (Linux), so that a program killed
// meanwhile leaves nothing; elsewhere a killed program may leave it under
// a hidden name, ".us.dat.<process>.<n>", which removeAbandonedScratchFiles
// takes away.
class FileReplacement {
public:
    static FileResult<FileReplacement> begin(const std::string& path);
    // The whole replacement in one call: begin, write text, commit.
    static FileStatus replaceWith(const std::string& path, std::string_view text);
    ~FileReplacement();
    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    FileStatus write(std::string_view bytes);
    // Flushes the new file to the disk: after it, putInPlace is one rename.
    FileStatus flush();
    // Puts the flushed new file in the old one's place.
    FileStatus putInPlace();
    // flush, then putInPlace.
    FileStatus commit();
    // The file replaced: path with its links followed.
    const std::string& target() const noexcept { return target_; }

private:
    FileReplacement(std::string target, std::string temporary, std::intptr_t handle) noexcept
        : target_(std::move(target)), temporary_(std::move(temporary)), handle_(handle) {}
    std::string target_;
    std::string temporary_;  // empty while the new file has no name
    std::intptr_t handle_;
    bool flushed_ = false;
};

// Removes the hidden files that a FileReplacement of the file at path (its
// links followed) left beside it when its program was killed: those whose
// program is no longer running. Files of programs still running stay, and
// nothing else is touched. Failures are ignored: what stays is removed by a
// later call.
void removeAbandonedScratchFiles(const std::string& path);

// The directory of the running executable, without a trailing separator;
// "." when it cannot be learned.
std::string executableDirectory();

// The value of an environment variable; nothing when it is unset or empty.
std::optional<std::string> environmentValue(const char* name);

// dir followed by name, with one separator between them; either separator
// ends dir on Windows, which takes both.
std::string joinPath(std::string_view dir, std::string_view name);

// dir with the path separator added when it does not end with one; "" stays
// "" (the current folder).
std::string withTrailingSeparator(std::string dir);

}  // namespace quendra::platform
