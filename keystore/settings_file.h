#pragma once

// Reading and rewriting a settings file whole. Each function makes one
// attempt and reports failure by its result; retrying is the caller's matter.

#include <string>
#include <string_view>

namespace quendra::keystore {

// Reads every byte of the file into `text`, creating the file empty when it
// does not exist. The file is never left open.
bool ReadWholeCreating(const std::string& filename, std::string& text);

// Gives the file exactly `text` as its content. A regular file is replaced
// atomically: the text goes to a temporary file in the same directory, is
// flushed to disk and renamed over the original, which keeps its permission
// bits (and, where allowed, its owner). A symbolic link is followed and kept.
// A file the caller may not write is left alone, even in a writable
// directory. On failure the original content is intact and no temporary
// file remains.
bool RewriteWhole(const std::string& filename, std::string_view text);

}  // namespace quendra::keystore
