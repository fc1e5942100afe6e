/*
 * Reads a file's bytes into the caller's scratch block and turns any open or read failure into a
 * SourceError that carries the system's message.
 */
#include "conversion/reading/source_file.h"

#include "conversion/reading/source_reader.h"

#include <utility>

namespace quendra::conversion {

namespace {

platform::SequentialFile openOrThrow(const std::string& path) {
    platform::FileResult<platform::SequentialFile> opened = platform::SequentialFile::open(path);
    if (!opened) throw SourceError{"cannot open", opened.error().message};
    return std::move(opened).value();
}

}  // namespace

SourceFile::SourceFile(const std::string& path) : file_(openOrThrow(path)) {}

std::string_view SourceFile::nextBlock(char* scratch, std::size_t size) {
    const platform::FileResult<std::size_t> got = file_.read(scratch, size);
    if (!got) throw SourceError{"cannot read", got.error().message};
    // A read of zero bytes gives an empty view, which refill takes as the source's end.
    return {scratch, got.value()};
}

}  // namespace quendra::conversion
