#pragma once

#include <cstddef>
#include <string_view>

#include "conversion/reading/byte_source.h"

namespace quendra::conversion {

// The bytes of a source held in memory, handed out where they are; they
// must outlive the source.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : rest_(bytes) {}

    std::string_view nextBlock(char* scratch, std::size_t size) override;

private:
    std::string_view rest_;
};

}  // namespace quendra::conversion
