/*
 * Serves a source's bytes from memory: each read copies the next bytes into the caller's buffer
 * and consumes them from rest_.
 */
#include "conversion/memory_source.h"

#include <algorithm>
#include <cstring>

namespace quendra::conversion {

std::size_t MemorySource::read(char* buffer, std::size_t size) {
    const std::size_t count = std::min(size, rest_.size());
    if (count > 0) std::memcpy(buffer, rest_.data(), count);
    rest_.remove_prefix(count);
    return count;
}

}  // namespace quendra::conversion
