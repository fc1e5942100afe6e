#pragma once

// What the platform layer's shared code asks of the system. The classes of
// file.h hold an open file as a std::intptr_t (a descriptor on POSIX
// systems, a HANDLE on Windows); file.cpp and replacement.cpp write once
// what they do with it, and each twin answers these calls for its system.
// Not part of the interface: only platform/*.cpp include it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace quendra::platform::native {

// The held value of no open file: -1, which INVALID_HANDLE_VALUE is too.
inline constexpr std::intptr_t kNoFile = -1;

// Closes file; a write error that the system reports only at the close
// shows up here.
FileStatus close(std::intptr_t file);
// Closes file unless it is kNoFile, for a destructor, which has no one to
// tell a failure to.
void closeQuietly(std::intptr_t file) noexcept;

// Reads up to size bytes from the file's position; 0 at its end.
FileResult<std::size_t> read(std::intptr_t file, char* buffer, std::size_t size);
// Writes every byte at the file's position.
FileStatus write(std::intptr_t file, std::string_view bytes);
// Goes back to the start of the file.
FileStatus rewind(std::intptr_t file);
// Flushes what was written to the disk.
FileStatus flush(std::intptr_t file);

// A FileReplacement's new file, held open, made to stay when it is closed,
// under a hidden name beside target: a nameless file gets one (told
// through temporary), one marked for deletion loses the mark.
FileStatus keepWhenClosed(std::intptr_t file, const std::string& target, std::string& temporary);
// Puts the closed file at temporary in target's place, in one move.
FileStatus moveOver(const std::string& temporary, const std::string& target);
// Deletes the file at path; a failure is let go.
void removeQuietly(const std::string& path) noexcept;

// Whether a file is at target (true) or none (false), or why the user may
// not read the one there whole and put another in its place: a directory,
// not a regular file, a permission.
FileResult<bool> replaceableFile(const std::string& target);
// Why no new file can be made in the folder of target (missing, not a
// folder, closed to the user), or nothing. With replacingOne, also why the
// user may not move a new file over the one there.
std::optional<std::string> folderRefusal(const std::string& target, bool replacingOne);

// Written once, in file.cpp, for both twins:

// "links to /x/us.dat: " before a reason about target, the file the link
// at path leads to; nothing when path is no link.
std::string linkPrefix(const std::string& path, const std::string& target);
// checkAppendTarget's answer for a path where no file is.
FileStatus checkNewAppendTarget(const std::string& path);

}  // namespace quendra::platform::native
