#pragma once

// The file system as the engine, the key store and the command line reach
// it. Paths are UTF-8 text; failures are errno values, so that every
// platform reports them in the same words (errorText).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendra::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The system's words for an errno value ("No such file or directory").
std::string errorText(int error);

// A file read from its start to its end in blocks.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // 0, or the errno value of the failure.
    int open(const std::string& path);
    // The number of bytes read (0 at the end), or minus the errno value.
    std::ptrdiff_t read(char* buffer, std::size_t size);

private:
    int fd_ = -1;
};

struct AppendResult {
    bool opened = false;  // false: the file could not be opened or created
    int error = 0;        // 0 on success
};

// Appends data to the file (created when missing) with one write; when the
// write fails, the file is cut back to its size before, so no part of data
// remains.
AppendResult appendWhole(const std::string& path, std::string_view data);

enum class FileKind { Missing, Regular, Directory, Other };

struct FileInfo {
    FileKind kind = FileKind::Missing;
    std::uint64_t size = 0;
    int error = 0;  // why the file could not be examined (kind is Missing)
};

FileInfo examine(const std::string& path);

// 0 when the file opens for reading, else the errno value.
int tryOpenForReading(const std::string& path);

// 0 when new files can be created in dir, else the errno value.
int tryWriteInDirectory(const std::string& dir);

// Reads every byte of the file into `text`, creating the file empty when it
// does not exist. The file is never left open.
bool readWholeCreating(const std::string& filename, std::string& text);

// Gives the file exactly `text` as its content, replacing a regular file
// atomically (a temporary file beside it, flushed, moved over it) and
// keeping its permissions. A file the caller may not write is left alone.
// On failure the original content is intact and no temporary file remains.
bool rewriteWhole(const std::string& filename, std::string_view text);

// The directory of the running executable, without a trailing separator;
// "." when it cannot be found.
std::string executableDirectory();

}  // namespace quendra::platform
