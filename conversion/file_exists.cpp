#include "conversion/file_exists.h"

#include <sys/stat.h>

namespace quendra::conversion {

bool FileExists(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    return S_ISREG(info.st_mode) && info.st_size > 0;
}

}  // namespace quendra::conversion
