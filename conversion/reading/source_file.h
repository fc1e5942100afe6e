#pragma once

#include <cstddef>
#include <string>

#include "conversion/reading/byte_source.h"
#include "platform/file.h"

namespace quendra::conversion {

// A source file read once from its start to its end.
class SourceFile : public ByteSource {
public:
    // Throws SourceError ("cannot open") when the file cannot be opened.
    explicit SourceFile(const std::string& path);

    std::string_view nextBlock(char* scratch, std::size_t size) override;

private:
    platform::SequentialFile file_;
};

}  // namespace quendra::conversion
