#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "conversion/reading/memory_source.h"
#include "conversion/reading/reading_loop.h"
#include "conversion/reading/source_reader.h"
#include "conversion/records/conversion_run.h"

namespace quendra::bench {

// One whole conversion over a source held in memory, every record made and
// then discarded: the engine's parse alone, no system call. recordBytes
// counts the bytes of the records, so that none of them is optimised away.
inline conversion::RunOutcome convertDiscarding(const std::string& source, const conversion::RunOptions& options,
                                                std::size_t& recordBytes) {
    class DiscardingWriter : public conversion::RecordWriter {
    public:
        explicit DiscardingWriter(std::size_t& bytes) : bytes_(&bytes) {}
        void write(const conversion::RecordInfo&, std::string& record) override { *bytes_ += record.size(); }

    private:
        std::size_t* bytes_;
    };
    DiscardingWriter writer(recordBytes);
    conversion::ConversionRun run(writer, options);
    conversion::SourceReader reader(std::make_unique<conversion::MemorySource>(source));
    return conversion::convertLines(run, reader, "memory");
}

}  // namespace quendra::bench
