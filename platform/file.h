#pragma once

// The file system as the engine and the key store see it. Paths are UTF-8
// text on every system; each implementation (file_posix.cpp, file_win32.cpp)
// turns them into what its system calls take. Failures carry the system's
// own message ("No such file or directory"), never an error code, so that
// callers stay free of any system header.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendra::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// A failed file operation, with the system's message.
struct FileError {
    std::string message;
};

// A file read once from its start to its end, in blocks.
class SequentialFile {
public:
    // Throws FileError when the file cannot be opened for reading.
    explicit SequentialFile(const std::string& path);
    ~SequentialFile();
    SequentialFile(const SequentialFile&) = delete;
    SequentialFile& operator=(const SequentialFile&) = delete;

    // Reads up to size bytes into buffer; 0 at the end of the file.
    // Throws FileError when reading fails.
    std::size_t read(char* buffer, std::size_t size);

private:
    std::intptr_t handle_;
};

enum class AppendStep { Open, Write };

struct AppendFailure {
    AppendStep step;
    std::string message;
};

// Appends data to the file at path, created when missing, with one write.
// When the write or the close fails, the file is cut back to its size
// before the call, so no part of data stays. Nothing on success. A path
// that names a directory fails to open with "Is a directory" on every
// system; it never waits for a FIFO's reader (a FIFO no one reads, or a
// socket, fails to open with "is not a regular file").
std::optional<AppendFailure> appendWhole(const std::string& path, std::string_view data);

// Why the file at path cannot take appends, asked before the first, writing
// nothing: "Is a directory"; "is not a regular file" for a FIFO, a socket or
// a block device; the system's message when the user may not write it
// ("Permission denied"). Nothing for a missing file (whether it can be
// created is its folder's question), a regular file the user may write, or
// a character device such as /dev/null (which takes the data as a file
// would).
std::optional<std::string> appendTargetProblem(const std::string& path);

// True when path names a non-empty regular file whose last byte is neither
// CR nor LF, so that text appended to it would run on from its last line.
// False otherwise, also when the file cannot be read.
bool endsInsideALine(const std::string& path);

// True when path names a directory (or a link to one).
bool isDirectory(const std::string& path);

// The size of the regular file at path; nothing when path names no regular
// file or its size cannot be learned (no such file, a directory, a bad path).
std::optional<std::uint64_t> regularFileSize(const std::string& path);

// Why path cannot be read as a source, or nothing when it can: the system's
// message, "is a directory", "is not a regular file" or "is empty".
std::optional<std::string> sourceFileProblem(const std::string& path);

// Why dir cannot take new files, or nothing when it can: the system's
// message, "is not a directory" or "is not writable: <message>".
std::optional<std::string> writableDirectoryProblem(const std::string& dir);

// Creates dir and its missing parents, each new one readable and writable
// by the user alone. Nothing when dir is a directory afterwards, else why not.
std::optional<std::string> makePrivateDirectory(const std::string& dir);

// Why makePrivateDirectory(dir) would fail, found without creating
// anything: nothing when dir is a directory already or could be made, else
// the reason it would give.
std::optional<std::string> directoryCreationProblem(const std::string& dir);

// The user's home folder: $HOME, else the user's entry in the password
// database on POSIX systems; %USERPROFILE% on Windows. Nothing when there
// is none.
std::optional<std::string> homeDirectory();

// The user's own folder for Quendra's data, not necessarily existing yet:
// $XDG_DATA_HOME/quendra (by default ~/.local/share/quendra) on POSIX
// systems, %LOCALAPPDATA%\Quendra on Windows. Nothing when the system names
// no such place for the user.
std::optional<std::string> userDataDirectory();

// Every byte of the settings file at path into text; a missing file is
// created empty. The file is never left open. One attempt: false on failure.
bool readWholeCreating(const std::string& path, std::string& text);

// Gives the settings file at path exactly text as its content, replacing a
// regular file atomically (a temporary file beside it, flushed, put in its
// place) and keeping its permissions, its owner where allowed, and any
// symbolic link. A file the caller may not write stays unchanged. On failure
// the original content is intact and no temporary file remains.
bool rewriteWhole(const std::string& path, std::string_view text);

// The directory of the running executable, without a trailing separator;
// "." when it cannot be learned.
std::string executableDirectory();

// The value of an environment variable; nothing when it is unset or empty.
std::optional<std::string> environmentValue(const char* name);

// dir followed by name, with one separator between them.
std::string joinPath(std::string_view dir, std::string_view name);

}  // namespace quendra::platform
