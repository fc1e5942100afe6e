#include "conversion/source_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "conversion/source_reader.h"

namespace quendra::conversion {

SourceFile::SourceFile(const std::string& path) {
    do {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw SourceError{"cannot open", errno};
}

SourceFile::~SourceFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t SourceFile::read(char* buffer, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd_, buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw SourceError{"cannot read", errno};
    return static_cast<std::size_t>(got);
}

}  // namespace quendra::conversion
