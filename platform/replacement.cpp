// What ScratchFile and FileReplacement do the same way on every system with
// the file they hold, and the check before a replacement. How a new file is
// made, kept and moved is each system's (replacement_posix.cpp,
// replacement_win32.cpp).

#include <utility>

#include "platform/file.h"
#include "platform/native.h"

namespace quendra::platform {

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : handle_(std::exchange(other.handle_, native::kNoFile)), size_(other.size_) {}

ScratchFile::~ScratchFile() {
    native::closeQuietly(handle_);
}

FileStatus ScratchFile::write(std::string_view bytes) {
    if (FileStatus written = native::write(handle_, bytes); !written) return written;
    size_ += bytes.size();
    return {};
}

FileStatus ScratchFile::rewind() {
    return native::rewind(handle_);
}

FileResult<std::size_t> ScratchFile::read(char* buffer, std::size_t size) {
    return native::read(handle_, buffer, size);
}

FileStatus FileReplacement::replaceWith(const std::string& path, std::string_view text) {
    FileResult<FileReplacement> replacement = begin(path);
    if (!replacement) return replacement.error();
    if (FileStatus written = replacement.value().write(text); !written) return written;
    return replacement.value().commit();
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      handle_(std::exchange(other.handle_, native::kNoFile)),
      flushed_(other.flushed_) {
    other.temporary_.clear();
}

// Closing the handle takes a new file that has no name, or one still marked
// for deletion, with it; one that has a name of its own goes by that name
// (on Windows one still marked is gone already, and nothing is found).
FileReplacement::~FileReplacement() {
    native::closeQuietly(handle_);
    if (!temporary_.empty()) native::removeQuietly(temporary_);
}

FileStatus FileReplacement::write(std::string_view bytes) {
    return native::write(handle_, bytes);
}

FileStatus FileReplacement::flush() {
    if (FileStatus flushed = native::flush(handle_); !flushed) return flushed;
    flushed_ = true;
    return {};
}

// The new file is made to stay when closed, closed, and moved over the old
// one. Until the move, the destructor takes it away.
FileStatus FileReplacement::putInPlace() {
    if (!flushed_) {
        if (FileStatus flushed = flush(); !flushed) return flushed;
    }
    if (FileStatus kept = native::keepWhenClosed(handle_, target_, temporary_); !kept) return kept;
    if (FileStatus closed = native::close(std::exchange(handle_, native::kNoFile)); !closed) return closed;
    if (FileStatus moved = native::moveOver(temporary_, target_); !moved) return moved;
    temporary_.clear();
    return {};
}

FileStatus FileReplacement::commit() {
    if (FileStatus flushed = flush(); !flushed) return flushed;
    return putInPlace();
}

FileStatus checkReplaceTarget(const std::string& path) {
    const FileResult<std::string> followed = followLinks(path);
    if (!followed) return followed.error();
    const std::string& target = followed.value();
    const std::string prefix = native::linkPrefix(path, target);
    const FileResult<bool> exists = native::replaceableFile(target);
    if (!exists) return FileError{prefix + exists.error().message};
    if (!exists.value() && target == path) return {};  // its folder's question, as for appending
    if (auto refusal = native::folderRefusal(target, exists.value())) return FileError{prefix + *refusal};
    return {};
}

}  // namespace quendra::platform
