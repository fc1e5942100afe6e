// What the file layer does the same way on every system: paths joined, the
// last line judged, and what SequentialFile and AppendingFile do with the
// file they hold (native.h asks the system for the rest).

#include <cstring>
#include <utility>

#include "platform/file.h"
#include "platform/native.h"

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

std::string withTrailingSeparator(std::string dir) {
    if (!dir.empty() && !endsWithSeparator(dir)) dir += kPathSeparator;
    return dir;
}

bool lastLineIsOpen(std::uint64_t size, std::string_view lastBytes) {
    if (size == 3 && lastBytes == "\xEF\xBB\xBF") return false;  // a byte order mark alone: nothing to end
    const char last = lastBytes.empty() ? '\r' : lastBytes.back();
    const char before = lastBytes.size() >= 2 ? lastBytes[lastBytes.size() - 2] : '\0';
    return !(last == '\r' || (last == '\n' && before == '\r'));
}

SequentialFile::SequentialFile(SequentialFile&& other) noexcept
    : handle_(std::exchange(other.handle_, native::kNoFile)) {}

SequentialFile::~SequentialFile() {
    native::closeQuietly(handle_);
}

FileResult<std::size_t> SequentialFile::read(char* buffer, std::size_t size) {
    return native::read(handle_, buffer, size);
}

AppendingFile::AppendingFile(AppendingFile&& other) noexcept
    : handle_(std::exchange(other.handle_, native::kNoFile)), sharedWithWriters_(other.sharedWithWriters_) {}

AppendingFile::~AppendingFile() {
    native::closeQuietly(handle_);
}

FileStatus AppendingFile::close() {
    return native::close(std::exchange(handle_, native::kNoFile));
}

FileStatus appendWhole(const std::string& path, std::string_view data) {
    FileResult<AppendingFile> file = AppendingFile::open(path);
    if (!file) return file.error();
    if (FileStatus appended = file.value().append(data); !appended) return appended;
    return file.value().close();
}

namespace native {

std::string linkPrefix(const std::string& path, const std::string& target) {
    return target == path ? std::string() : "links to " + target + ": ";
}

// Missing, or a link whose file is missing: appending makes the file where
// the links lead, in a folder that must be there and let it in. (Where a
// missing file itself is to be made is its folder's question.)
FileStatus checkNewAppendTarget(const std::string& path) {
    const FileResult<std::string> target = followLinks(path);
    if (!target) return target.error();
    if (target.value() == path) return {};
    if (auto refusal = folderRefusal(target.value(), false))
        return FileError{linkPrefix(path, target.value()) + *refusal};
    return {};
}

}  // namespace native

}  // namespace quendra::platform
