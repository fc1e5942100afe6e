#pragma once

#include <cstddef>
#include <string_view>

namespace quendra::conversion {

// Where the bytes of a source come from: a file, or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // The next bytes, at most size of them: read into scratch (which holds
    // size bytes), or wherever they already are. Empty at the end. Valid
    // until the next call. Throws SourceError when reading fails.
    virtual std::string_view nextBlock(char* scratch, std::size_t size) = 0;
};

}  // namespace quendra::conversion
