/*
 * Reports a path as present only when it names a regular file holding bytes.
 */
#include "conversion/file_exists.h"

#include "platform/file.h"

namespace quendra::conversion {

bool FileExists(const std::string& path) {
    const platform::FileResult<std::uint64_t> size = platform::regularFileSize(path);
    // A zero-byte file passes the first test but fails the second, so it counts as absent.
    return size.ok() && size.value() > 0;
}

}  // namespace quendra::conversion
