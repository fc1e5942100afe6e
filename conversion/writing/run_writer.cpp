/*
 * Builds the region file writer and, when asked, a writer thread in front of it.
 */
#include "conversion/writing/run_writer.h"

namespace quendra::conversion {

RunWriter::RunWriter(const std::string& folder, bool onWriterThread, const Interruption* interruption)
    : files_(folder, interruption) {
    if (onWriterThread) thread_ = startWriterThread(files_);
}

}  // namespace quendra::conversion
