// A build without threads (the web page's) writes every record in turn.
#include "conversion/writing/run_writer.h"

namespace quendra::conversion {

std::unique_ptr<RecordWriter> startWriterThread(RecordWriter&) {
    return nullptr;
}

}  // namespace quendra::conversion
