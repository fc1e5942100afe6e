#include "conversion/convert.h"

#include <memory>
#include <utility>

#include "conversion/records/conversion_run.h"
#include "conversion/reading/reading_loop.h"
#include "conversion/writing/region_checks.h"
#include "conversion/writing/region_file_writer.h"
#include "conversion/writing/region_folder_lock.h"
#include "conversion/replacing/replacing_writer.h"
#include "conversion/writing/run_writer.h"
#include "conversion/reading/source_reader.h"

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

platform::FolderLock lockFolder(const std::string& folder, platform::FolderLock::Kind kind, const RunOptions& options) {
    return lockRegionFolder(folder, kind, options.interruption, options.waitingForFolder);
}

// Throws RunFailure for a region file the run would fail on.
void checkRegionFiles(const std::string& folder, bool replacing) {
    std::vector<RunFailure> problems = regionFileProblems(folder, replacing);
    if (!problems.empty()) throw std::move(problems.front());
}

// The run appends under the folder's lock, shared with other appending
// runs; its files are closed before the lock is let go.
RunOutcome convertAppending(const std::string& sourcePath, const std::string& regionFolder, const RunOptions& options) {
    const platform::FolderLock lock = lockFolder(regionFolder, platform::FolderLock::Kind::Shared, options);
    for (std::size_t region = 0; region < kRegionCount; ++region) {
        platform::removeAbandonedScratchFiles(regionFilePath(regionFolder, static_cast<Region>(region)));
    }
    checkRegionFiles(regionFolder, false);
    RunWriter writer(regionFolder, options.writerThread && kWriterThreadBuiltIn, options.interruption);
    return convertWith(sourcePath, writer.writer(), options);
}

// The run's records into scratch files, then, with the folder's lock held
// alone, each region file the run wrote to rewritten with them in place of
// the sections of their names. Other runs may append while the source is
// read: their records are in the files when they are read.
RunOutcome convertReplacing(const std::string& sourcePath, const std::string& regionFolder, const RunOptions& options) {
    checkRegionFiles(regionFolder, true);
    ReplacingWriter files(regionFolder, options.interruption);
    RunOutcome outcome;
    {
        const std::unique_ptr<RecordWriter> thread =
            options.writerThread && kWriterThreadBuiltIn ? startWriterThread(files) : nullptr;
        outcome = convertWith(sourcePath, thread ? *thread : files, options);
    }
    outcome.replace.emplace();
    if (!outcome.ok()) return outcome;
    try {
        const platform::FolderLock lock = lockFolder(regionFolder, platform::FolderLock::Kind::Exclusive, options);
        files.replaceFiles(outcome);
    } catch (RunFailure& failure) {
        markFailed(outcome, std::move(failure), {});
    }
    for (std::size_t region = 0; region < kRegionCount && outcome.ok(); ++region) {
        if (outcome.replace->fate[region] != RegionFate::ChangedMeanwhile) continue;
        markFailed(outcome,
                   {"not replaced", regionFilePath(regionFolder, static_cast<Region>(region)),
                    "another program changed it while the run worked"},
                   {});
    }
    return outcome;
}

}  // namespace

RunOutcome convertSource(const std::string& sourcePath, const std::string& regionFolder, const RunOptions& options) {
    RunOutcome outcome;
    try {
        if (auto problem = folderProblem(regionFolder, options.replace)) throw std::move(*problem);
        outcome = options.replace ? convertReplacing(sourcePath, regionFolder, options)
                                  : convertAppending(sourcePath, regionFolder, options);
    } catch (RunFailure& failure) {
        markFailed(outcome, std::move(failure), sourcePath);
        if (options.replace && !outcome.replace) outcome.replace.emplace();
    }
    outcome.regionFolder = regionFolder;
    return outcome;
}

RunOutcome convertSourceWith(const std::string& sourcePath, RecordWriter& writer, const RunOptions& options) {
    return convertWith(sourcePath, writer, options);
}

}  // namespace quendra::conversion
