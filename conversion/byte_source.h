#pragma once

#include <cstddef>

namespace quendra::conversion {

// Where the bytes of a source come from: a file, or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Copies up to size next bytes into buffer; 0 at the end. Throws
    // SourceError when reading fails.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

}  // namespace quendra::conversion
