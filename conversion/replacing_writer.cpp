/*
 * Holds a replacing run's records per region in scratch files beside the region files, then
 * rebuilds each region file that got records. write streams each record to its region's scratch
 * file, creating it at that region's first record, and notes the record's section line.
 * replaceFiles compares each file's stamp with the one the constructor took, copies the old
 * sections whose names the run lacks through a SectionFilter, appends the scratch file, checks the
 * stamp again and commits. A stamp that differs at either check leaves the old file as it is.
 */
#include "conversion/replacing_writer.h"

#include <memory>
#include <utility>

#include "conversion/line_rules.h"

namespace quendra::conversion {

namespace {

// One MiB: the size of each read and the amount of kept bytes gathered before a write.
constexpr std::size_t kCopyBlock = 1 << 20;

RunFailure failureOf(const char* reason, const std::string& path, const platform::FileError& error) {
    return RunFailure{reason, path, error.message};
}

// Copies what is left of source into replacement, block by block.
platform::FileStatus copyAll(platform::SequentialFile& source, platform::FileReplacement& replacement) {
    const std::unique_ptr<char[]> block(new char[kCopyBlock]);
    for (;;) {
        const platform::FileResult<std::size_t> got = source.read(block.get(), kCopyBlock);
        if (!got) return got.error();
        // A read of zero bytes is the end of the source.
        if (got.value() == 0) return {};
        if (platform::FileStatus written = replacement.write({block.get(), got.value()}); !written) return written;
    }
}

}  // namespace

ReplacingWriter::ReplacingWriter(const std::string& folder, const Interruption* interruption)
    : interruption_(interruption) {
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        RegionState& region = regions_[i];
        region.path = platform::withTrailingSeparator(folder) + std::string(regionInfo(static_cast<Region>(i)).fileName);
        const platform::FileResult<platform::FileStamp> stamp = platform::stampOf(region.path);
        // When stampOf fails, stampAtStart keeps its default value.
        if (stamp) region.stampAtStart = stamp.value();
    }
}

void ReplacingWriter::write(const RecordInfo& info, std::string& record) {
    // Checked before each record, so a stop falls between two records.
    if (interruption_ != nullptr && interruption_->requested()) throw interruptedRun();
    RegionState& region = regions_[static_cast<std::size_t>(info.region)];
    // Regions that never get a record have no scratch file, and replaceFiles skips them.
    if (!region.records) {
        platform::FileResult<platform::ScratchFile> scratch = platform::ScratchFile::createBeside(region.path);
        if (!scratch) throw failureOf("cannot write beside", region.path, scratch.error());
        region.records.emplace(std::move(scratch).value());
    }
    if (const platform::FileStatus written = region.records->write(record); !written) {
        throw failureOf("cannot write beside", region.path, written.error());
    }
    // A record starts with its section line; a serial holds no CR.
    region.names.emplace(record.substr(0, record.find(kLineEnd)));
}

void ReplacingWriter::replaceFiles(RunOutcome& outcome) {
    outcome.replacing = true;
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        RegionState& region = regions_[i];
        if (!region.records) continue;
        if (interruption_ != nullptr && interruption_->requested()) {
            markFailed(outcome, interruptedRun(), {});
            return;
        }
        const platform::FileResult<platform::FileStamp> now = platform::stampOf(region.path);
        // A file that cannot be stamped now counts as changed, the same as one whose stamp
        // differs.
        if (!now || now.value() != region.stampAtStart) {
            outcome.changedMeanwhile[i] = true;
            continue;
        }
        std::int64_t replaced = 0;
        const platform::FileResult<bool> done = replaceFile(region, replaced);
        if (!done) {
            // The error tells whether opening failed, which picks the reason shown.
            const char* reason = done.error().opening ? "cannot open" : "cannot write";
            markFailed(outcome, failureOf(reason, region.path, done.error()), {});
            // Returning here leaves every later region file untouched.
            return;
        }
        outcome.fileReplaced[i] = done.value();
        // False from replaceFile means the file changed while it was being copied.
        outcome.changedMeanwhile[i] = !done.value();
        outcome.sectionsReplaced[i] = done.value() ? replaced : 0;
    }
}

// The earlier sections but the run's, then the run's records, into a new
// file that takes the old one's place: true. False when another program
// changed the old one while it was read: the old one stays.
platform::FileResult<bool> ReplacingWriter::replaceFile(RegionState& region, std::int64_t& replaced) {
    platform::FileResult<platform::FileReplacement> started = platform::FileReplacement::begin(region.path);
    if (!started) return started.error();
    platform::FileReplacement replacement = std::move(started).value();
    // The old file's kept sections go first and the run's records after them, so the run's records
    // end the new file.
    if (platform::FileStatus kept = copyKeptSections(region, replacement, replaced); !kept) return kept.error();
    platform::FileResult<platform::SequentialFile> records = region.records->readBack();
    if (!records) return records.error();
    if (platform::FileStatus copied = copyAll(records.value(), replacement); !copied) return copied.error();
    // This second check comes after all reading and writing, so a change made during the copy
    // stops the commit.
    const platform::FileResult<platform::FileStamp> now = platform::stampOf(region.path);
    if (!now || now.value() != region.stampAtStart) return false;
    if (platform::FileStatus committed = replacement.commit(); !committed) return committed.error();
    return true;
}

platform::FileStatus ReplacingWriter::copyKeptSections(const RegionState& region,
                                                       platform::FileReplacement& replacement,
                                                       std::int64_t& replaced) {
    // A file that did not exist at the start has no earlier sections, and the new file holds only
    // the run's records.
    if (!region.stampAtStart.exists) return {};
    platform::FileResult<platform::SequentialFile> old = platform::SequentialFile::open(region.path);
    if (!old) return old.error();
    // What is kept goes out a block at a time: pieces come a section each.
    platform::FileStatus written;
    std::string pending;
    const auto flush = [&] {
        // After the first failed write, written keeps that error and later pieces are dropped.
        if (written && !pending.empty()) written = replacement.write(pending);
        pending.clear();
    };
    SectionFilter filter(region.names, [&](std::string_view kept) {
        pending += kept;
        if (pending.size() >= kCopyBlock) flush();
    });
    const std::unique_ptr<char[]> block(new char[kCopyBlock]);
    for (;;) {
        const platform::FileResult<std::size_t> got = old.value().read(block.get(), kCopyBlock);
        if (!got) return got.error();
        if (got.value() == 0) break;
        filter.take({block.get(), got.value()});
        // Reading stops at the first block after a failed write.
        if (!written) return written;
    }
    filter.finish();
    flush();
    // When the kept bytes end without a line end, one is added so the first record's section line
    // starts its own line. For example, an old file ending in "x=1" becomes "x=1", then kLineEnd,
    // then "[".
    if (written && filter.keptEndsInsideALine()) written = replacement.write(kLineEnd);
    // Set only after the whole file has been read.
    replaced = filter.sectionsLeftOut();
    return written;
}

}  // namespace quendra::conversion
