/*
 * Reads a path as a platform sequential file, block by block into the caller's scratch buffer,
 * turning platform file errors into SourceError.
 */
#include "conversion/source_file.h"

#include "conversion/source_reader.h"

namespace quendra::conversion {

SourceFile::SourceFile(const std::string& path) {
    try {
        file_ = std::make_unique<platform::SequentialFile>(path);
    } catch (const platform::FileError& error) {
        throw SourceError{"cannot open", error.message};
    }
}

std::string_view SourceFile::nextBlock(char* scratch, std::size_t size) {
    try {
        // The view spans only as many bytes as read returned, which may be fewer than size.
        return {scratch, file_->read(scratch, size)};
    } catch (const platform::FileError& error) {
        throw SourceError{"cannot read", error.message};
    }
}

}  // namespace quendra::conversion
