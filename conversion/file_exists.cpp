#include "conversion/file_exists.h"

#include "platform/file.h"

namespace quendra::conversion {

bool FileExists(const std::string& path) {
    const auto size = platform::regularFileSize(path);
    return size.has_value() && *size > 0;
}

}  // namespace quendra::conversion
