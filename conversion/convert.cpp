#include "conversion/convert.h"

#include <memory>
#include <utility>

#include "conversion/conversion_run.h"
#include "conversion/reading_loop.h"
#include "conversion/region_file_writer.h"
#include "conversion/run_writer.h"
#include "conversion/source_reader.h"

namespace quendra::conversion {

namespace {

RunOutcome convertWith(const std::string& sourcePath, RecordWriter& writer, const RunOptions& options) {
    std::unique_ptr<SourceReader> reader;
    try {
        reader = std::make_unique<SourceReader>(sourcePath);
    } catch (const SourceError& error) {
        RunOutcome outcome;
        markFailed(outcome, {error.reason, sourcePath, error.detail}, sourcePath);
        return outcome;
    }
    ConversionRun run(writer, options);
    return convertLines(run, *reader, sourcePath);
}

}  // namespace

RunOutcome convertSource(const std::string& sourcePath, const std::string& regionFolder, const RunOptions& options) {
    RunOutcome outcome;
    if (auto problem = appendingProblem(regionFolder)) {
        markFailed(outcome, std::move(*problem), sourcePath);
    } else {
        RunWriter writer(regionFolder, options.writerThread && kWriterThreadBuiltIn, options.interruption);
        outcome = convertWith(sourcePath, writer.writer(), options);
    }
    outcome.regionFolder = regionFolder;
    return outcome;
}

RunOutcome convertSourceWith(const std::string& sourcePath, RecordWriter& writer, const RunOptions& options) {
    return convertWith(sourcePath, writer, options);
}

}  // namespace quendra::conversion
