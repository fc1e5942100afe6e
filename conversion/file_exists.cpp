#include "conversion/file_exists.h"

#include "platform/file.h"

namespace quendra::conversion {

bool FileExists(const std::string& path) {
    const platform::FileInfo info = platform::examine(path);
    return info.kind == platform::FileKind::Regular && info.size > 0;
}

}  // namespace quendra::conversion
