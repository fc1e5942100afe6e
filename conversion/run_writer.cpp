/*
 * Opens the run's region files in folder, and starts the writer thread on them when asked.
 */
#include "conversion/run_writer.h"

namespace quendra::conversion {

RunWriter::RunWriter(const std::string& folder, bool onWriterThread) : files_(folder) {
    if (onWriterThread) thread_ = startWriterThread(files_);
}

}  // namespace quendra::conversion
