#pragma once

// The file system as the engine and the key store see it. Paths are UTF-8
// text on every system; each implementation (file_posix.cpp, file_win32.cpp)
// turns them into what its system calls take, and file.cpp holds what does
// not depend on the system. Every operation that can fail gives a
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

// Appends data to the file at path, created when missing, with one write.
// When the write or the close fails, the file is cut back to its size
// before the call, so no part of data stays. A path that names a directory
// fails to open with "Is a directory" on every system; it never waits for
// a FIFO's reader (a FIFO no one reads, or a socket, fails to open with "is
// not a regular file"). A failure to open says so (FileError::opening).
FileStatus appendWhole(const std::string& path, std::string_view data);

// Whether the file at path can take appends, asked before the first,
// writing nothing: "Is a directory"; "is not a regular file" for a FIFO, a
// socket or a block device; the system's message when the user may not
// write it ("Permission denied"). Fine for a missing file (whether it can be
// created is its folder's question), a regular file the user may write, or
// a character device such as /dev/null (which takes the data as a file
// would).
FileStatus checkAppendTarget(const std::string& path);

// True when path names a non-empty regular file whose last byte is neither
// CR nor LF, so that text appended to it would run on from its last line.
// False otherwise, also when the file cannot be read.
bool endsInsideALine(const std::string& path);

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

// Creates dir and its missing parents, each new one readable and writable
// by the user alone. Fine when dir is a directory afterwards.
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
// place) and keeping its permissions, its owner where allowed, and any
// symbolic link. A file the caller may not write stays unchanged. On failure
// the original content is intact and no temporary file remains.
FileStatus rewriteWhole(const std::string& path, std::string_view text);

// What a file is at one moment (which file, its size, when it was last
// written), to tell whether another program changed, replaced or removed
// it since. A missing file has a stamp too.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t identity = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the system's finest unit
    bool operator==(const FileStamp&) const = default;
};
FileResult<FileStamp> stampOf(const std::string& path);

// A file of the program's own, made beside path under a name no one else
// uses, written, then read back from its start; removed when it goes.
class ScratchFile {
public:
    static FileResult<ScratchFile> createBeside(const std::string& path);
    ~ScratchFile();
    ScratchFile(ScratchFile&& other) noexcept;
    ScratchFile& operator=(ScratchFile&&) = delete;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    FileStatus write(std::string_view bytes);
    // What was written, from its start; call once, after the last write.
    FileResult<SequentialFile> readBack();
    std::uint64_t size() const noexcept { return size_; }

private:
    ScratchFile(std::string path, std::intptr_t handle) noexcept : path_(std::move(path)), handle_(handle) {}
    std::string path_;
    std::intptr_t handle_;
    std::uint64_t size_ = 0;
};

// A new version of the file at path, written beside it and put in its place
// at once by commit: until then the file is as it was, and a replacement
// that is not committed leaves nothing behind. A symbolic link stays and
// names the new file; the old file's permissions and, where allowed, its
// owner pass to the new one. Refused for anything but a regular file or a
// missing one, and for a file the user may not write.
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
    // Flushes the new file to the disk and puts it in the old one's place.
    FileStatus commit();
    // The file replaced: path with any link followed.
    const std::string& target() const noexcept { return target_; }

private:
    FileReplacement(std::string target, std::string temporary, std::intptr_t handle) noexcept
        : target_(std::move(target)), temporary_(std::move(temporary)), handle_(handle) {}
    std::string target_;
    std::string temporary_;
    std::intptr_t handle_;
};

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
