/*
 * Carries out a run that replaces sections. write streams each record to a scratch file for its
 * region and remembers the record's section key. replaceFiles then visits each region written to
 * and builds a new file from the old file's kept sections plus the scratch records. The new file
 * is put in place only if the old file's stamp has not changed. Regions go in enum order, and the
 * first failure or interruption stops the pass: that file and the ones after it stay as they were,
 * while earlier replacements stand.
 */
#include "conversion/replacing/replacing_writer.h"

#include <memory>
#include <utility>

#include "conversion/reading/line_rules.h"
#include "conversion/run_failure.h"
#include "conversion/writing/region_file_writer.h"

namespace quendra::conversion {

namespace {

// One mebibyte: the size of each scratch read, and the amount at which gathered kept bytes are
// written out.
constexpr std::size_t kCopyBlock = 1 << 20;

RunFailure failureOf(const char* reason, const std::string& path, const platform::FileError& error) {
    return RunFailure{reason, path, error.message};
}

void writeOrThrow(platform::FileReplacement& replacement, std::string_view bytes, const std::string& path) {
    if (const platform::FileStatus written = replacement.write(bytes); !written) {
        throw failureOf("cannot write", path, written.error());
    }
}

}  // namespace

ReplacingWriter::ReplacingWriter(const std::string& folder, const Interruption* interruption)
    : interruption_(interruption) {
    for (std::size_t i = 0; i < kRegionCount; ++i) regions_[i].path = regionFilePath(folder, static_cast<Region>(i));
}

void ReplacingWriter::write(const RecordInfo& info, std::string& record) {
    stopIfInterrupted(interruption_);
    RegionState& region = regions_[static_cast<std::size_t>(info.region)];
    // A scratch file is made on a region's first record only, so a region with no records has
    // none, and replaceFiles passes it by.
    if (!region.records) {
        platform::FileResult<platform::ScratchFile> scratch = platform::ScratchFile::createBeside(region.path);
        if (!scratch) throw failureOf("cannot write beside", region.path, scratch.error());
        region.records.emplace(std::move(scratch).value());
    }
    if (const platform::FileStatus written = region.records->write(record); !written) {
        throw failureOf("cannot write beside", region.path, written.error());
    }
    // The key is the record's first line up to its CR, trimmed of blanks and case-folded, which is
    // the form SectionFilter looks up. So "[abcd_123.45]" in the file matches a record starting
    // "[ABCD_123.45]".
    region.names.insert(sectionKey(recordSectionLine(record)));
}

void ReplacingWriter::replaceFiles(RunOutcome& outcome) {
    ReplaceReport& report = outcome.replace.emplace();
    for (std::size_t i = 0; i < kRegionCount; ++i) {
        RegionState& region = regions_[i];
        if (!region.records) continue;
        platform::removeAbandonedScratchFiles(region.path);
        std::int64_t replaced = 0;
        Fate fate;
        try {
            // An interruption noticed before a region starts leaves that file untouched.
            fate = interrupted() ? Fate::Interrupted : replaceFile(static_cast<Region>(i), replaced);
        } catch (RunFailure& failure) {
            markFailed(outcome, std::move(failure), {});
            return;
        }
        if (fate == Fate::Interrupted) {
            markFailed(outcome, interruptedRun(), {});
            return;
        }
        report.fate[i] = fate == Fate::Replaced ? RegionFate::Replaced : RegionFate::ChangedMeanwhile;
        // A file changed meanwhile counts no replaced sections, since its new version was never
        // put in place.
        report.sectionsReplaced[i] = fate == Fate::Replaced ? replaced : 0;
    }
}

// The earlier sections but the run's, then the run's records, into a new
// file that takes the old one's place. The old one is stamped before it is
// read and again once the new one is on the disk, right before the rename:
// a program that takes no lock (an editor, a reader of the region files
// saving) and changed it meanwhile keeps its change.
ReplacingWriter::Fate ReplacingWriter::replaceFile(Region regionToReplace, std::int64_t& replaced) {
    RegionState& region = regions_[static_cast<std::size_t>(regionToReplace)];
    platform::FileResult<platform::FileReplacement> started = platform::FileReplacement::begin(region.path);
    if (!started)
        throw failureOf(started.error().opening ? "cannot open" : "cannot write", region.path, started.error());
    platform::FileReplacement replacement = std::move(started).value();
    // Stamped before reading, so any change made while the copy is built shows in the second stamp
    // below.
    const platform::FileResult<platform::FileStamp> before = platform::stampOf(replacement.target());
    if (!before) throw failureOf("cannot open", region.path, before.error());
    // With no old file, the new one holds only the run's records.
    if (before.value().exists) copyKeptSections(region, replacement, replaced);
    copyRecords(region, replacement);
    // Flushed before the hook and the second stamp, so the new version is on the disk when the old
    // one is looked at a last time.
    if (const platform::FileStatus flushed = replacement.flush(); !flushed) {
        throw failureOf("cannot write", region.path, flushed.error());
    }
    beforePuttingInPlace(regionToReplace);
    const platform::FileResult<platform::FileStamp> now = platform::stampOf(replacement.target());
    // A failed second stamp counts as a change, and the new version is not put in place.
    if (!now || now.value() != before.value()) return Fate::ChangedMeanwhile;
    // The last point at which to stop before the old file is replaced.
    if (interrupted()) return Fate::Interrupted;
    if (const platform::FileStatus placed = replacement.putInPlace(); !placed) {
        throw failureOf("cannot write", region.path, placed.error());
    }
    return Fate::Replaced;
}

// What is kept goes out a block at a time: pieces come a section each.
void ReplacingWriter::copyKeptSections(const RegionState& region, platform::FileReplacement& replacement,
                                       std::int64_t& replaced) {
    std::string pending;
    // Writes what has gathered and empties the buffer, so kept bytes go out in writes of at least
    // kCopyBlock bytes, apart from the last.
    const auto flush = [&] {
        writeOrThrow(replacement, pending, region.path);
        pending.clear();
    };
    SectionFilter filter(region.names, [&](std::string_view kept) {
        pending += kept;
        if (pending.size() >= kCopyBlock) flush();
    });
    readRegionFile(replacement.target(), [&](std::string_view bytes) {
        filter.take(bytes);
        return true;
    });
    // finish must come before the last flush: a section line at the very end of the file is
    // decided only then, and its bytes reach pending through the sink.
    filter.finish();
    flush();
    // The run's first record starts a line of its own.
    if (filter.keptEndsInsideALine()) writeOrThrow(replacement, kLineEnd, region.path);
    replaced = filter.sectionsLeftOut();
}

void ReplacingWriter::copyRecords(RegionState& region, platform::FileReplacement& replacement) {
    platform::ScratchFile& records = *region.records;
    // The scratch file was last written to, so it is rewound to read its records from the start.
    if (const platform::FileStatus rewound = records.rewind(); !rewound) {
        throw failureOf("cannot read beside", region.path, rewound.error());
    }
    const std::unique_ptr<char[]> block(new char[kCopyBlock]);
    for (;;) {
        const platform::FileResult<std::size_t> got = records.read(block.get(), kCopyBlock);
        if (!got) throw failureOf("cannot read beside", region.path, got.error());
        if (got.value() == 0) return;
        writeOrThrow(replacement, {block.get(), got.value()}, region.path);
    }
}

}  // namespace quendra::conversion
