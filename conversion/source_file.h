#pragma once

#include <cstddef>
#include <string>

#include "conversion/byte_source.h"

namespace quendra::conversion {

// A source file read once from its start to its end.
class SourceFile : public ByteSource {
public:
    // Throws SourceError ("cannot open") when the file cannot be opened.
    explicit SourceFile(const std::string& path);
    ~SourceFile() override;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    std::string_view nextBlock(char* scratch, std::size_t size) override;

private:
    int fd_ = -1;
};

}  // namespace quendra::conversion
