// What the file layer does the same way on every system.

#include <cstring>

#include "platform/file.h"

namespace quendra::platform {

namespace {

bool endsWithSeparator(std::string_view path) {
#ifdef _WIN32
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
#else
    return !path.empty() && path.back() == '/';
#endif
}

}  // namespace

std::string systemMessage(int errorNumber) {
    return std::strerror(errorNumber);
}

std::string joinPath(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && !endsWithSeparator(path)) path += kPathSeparator;
    path += name;
    return path;
}

FileStatus FileReplacement::replaceWith(const std::string& path, std::string_view text) {
    FileResult<FileReplacement> replacement = begin(path);
    if (!replacement) return replacement.error();
    if (FileStatus written = replacement.value().write(text); !written) return written;
    return replacement.value().commit();
}

FileStatus appendWhole(const std::string& path, std::string_view data) {
    FileResult<AppendingFile> file = AppendingFile::open(path);
    if (!file) return file.error();
    if (FileStatus appended = file.value().append(data); !appended) return appended;
    return file.value().close();
}

bool lastLineIsOpen(std::uint64_t size, std::string_view lastBytes) {
    if (size == 3 && lastBytes == "\xEF\xBB\xBF") return false;  // a byte order mark alone: nothing to end
    const char last = lastBytes.empty() ? '\r' : lastBytes.back();
    const char before = lastBytes.size() >= 2 ? lastBytes[lastBytes.size() - 2] : '\0';
    return !(last == '\r' || (last == '\n' && before == '\r'));
}

std::string withTrailingSeparator(std::string dir) {
    if (!dir.empty() && !endsWithSeparator(dir)) dir += kPathSeparator;
    return dir;
}

}  // namespace quendra::platform
