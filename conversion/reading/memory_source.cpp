/*
 * Hands out held bytes in views of at most size, scratch unused; an empty view ends them.
 */
#include "conversion/reading/memory_source.h"

namespace quendra::conversion {

std::string_view MemorySource::nextBlock(char*, std::size_t size) {
    const std::string_view block = rest_.substr(0, size);
    rest_.remove_prefix(block.size());
    return block;
}

}  // namespace quendra::conversion
