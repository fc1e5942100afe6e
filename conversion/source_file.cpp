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

std::string_view SourceFile::nextBlock(char* scratch, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd_, scratch, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw SourceError{"cannot read", errno};
    return {scratch, static_cast<std::size_t>(got)};
}

}  // namespace quendra::conversion
