#include "conversion/convert.h"

#include <memory>
#include <utility>

#include "conversion/conversion_run.h"
#include "conversion/reading_loop.h"
#include "conversion/region_file_writer.h"
#include "conversion/replacing_writer.h"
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

// The run's records into scratch files, then each region file the run
// wrote to rewritten with them in place of the sections of their names.
RunOutcome convertReplacing(const std::string& sourcePath, const std::string& regionFolder,
                            const RunOptions& options) {
    ReplacingWriter files(regionFolder, options.interruption);
    RunOutcome outcome;
    {
        const std::unique_ptr<RecordWriter> thread =
            options.writerThread && kWriterThreadBuiltIn ? startWriterThread(files) : nullptr;
        outcome = convertWith(sourcePath, thread ? *thread : files, options);
    }
    outcome.replacing = true;
    if (!outcome.ok()) return outcome;
    files.replaceFiles(outcome);
    for (std::size_t region = 0; region < kRegionCount && outcome.ok(); ++region) {
        if (!outcome.changedMeanwhile[region]) continue;
        markFailed(outcome,
                   {"not replaced", regionFilePath(regionFolder, static_cast<Region>(region)),
                    "another program changed it while the run worked"},
                   {});
    }
    return outcome;
}

RunOutcome convertSource(const std::string& sourcePath, const std::string& regionFolder, const RunOptions& options) {
    RunOutcome outcome;
    if (auto problem = appendingProblem(regionFolder, options.replace)) {
        markFailed(outcome, std::move(*problem), sourcePath);
        outcome.replacing = options.replace;
    } else if (options.replace) {
        outcome = convertReplacing(sourcePath, regionFolder, options);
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
