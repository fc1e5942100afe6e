/*
 * Checks a conversion without writing anything. checkRequest names the folder through
 * checkedFolder, which creates nothing, and lists the region files a run would fail on. It then
 * runs the conversion into a SectionTally that only counts, and fills one RegionCheck per region
 * from that tally. A refused folder stops the check before the source is read, and a failed run
 * leaves every region check at its defaults.
 */
#include "app/check_run.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/region_folder.h"
#include "conversion/convert.h"
#include "conversion/writing/region_checks.h"
#include "conversion/writing/region_file_writer.h"
#include "conversion/replacing/section_tally.h"
#include "platform/file.h"

namespace quendra::app {

namespace {

using conversion::RunFailure;

// The folder as a conversion would take it, creating nothing: empty when
// refused. A user's data folder that is missing would be made, writable.
std::string checkedFolder(const ConversionRequest& request, ConversionReport& report) {
    std::string folder = request.folder;
    try {
        if (folder.empty()) folder = regionFolderCheckedFor(request.programDirectory);
    } catch (const RunFailure& failure) {
        // The RunFailure's file, reason and detail become the refusal's path, reason and message.
        report.refused = Refusal{Refusal::What::Folder, failure.file, failure.reason, failure.detail};
        return {};
    }
    // A default folder that does not exist yet has already passed the creation check, so it is
    // named as it will be, with no writability test.
    if (request.folder.empty() && !platform::isDirectory(folder)) return folder;
    if (const platform::FileStatus writable = platform::checkWritableDirectory(folder); !writable) {
        report.refused = Refusal{Refusal::What::Folder, folder, {}, writable.error().message};
        return {};
    }
    return folder;
}

RegionCheck checkRegion(const conversion::SectionTally& tally, conversion::Region region, const std::string& path,
                        const std::vector<RunFailure>& refusals, bool replacing) {
    RegionCheck check;
    check.records = tally.records(region);
    const auto refused =
        std::find_if(refusals.begin(), refusals.end(), [&](const RunFailure& failure) { return failure.file == path; });
    // A file listed by regionFileProblems is marked Refused and not counted, keeping the detail of
    // its first listed failure.
    if (refused != refusals.end()) {
        check.finding = RegionCheck::Finding::Refused;
        check.problem = refused->detail;
        return check;
    }
    try {
        // Only one count is filled, by the mode; the other stays 0.
        if (replacing) {
            check.sectionsReplaced = tally.sectionsReplacedIn(region, path);
        } else {
            check.alreadyThere = tally.alreadyIn(region, path);
        }
    } catch (const RunFailure& failure) {
        // The records count set above is kept even when reading the file fails.
        check.finding = RegionCheck::Finding::Uncounted;
        check.problem = failure.detail;
    }
    return check;
}

}  // namespace

ConversionReport checkRequest(const ConversionRequest& request, const conversion::RunOptions& options) {
    ConversionReport report;
    report.folder = checkedFolder(request, report);
    if (report.refused) return report;
    CheckReport& check = report.check.emplace();
    check.replacing = options.replace;
    // Refusals are gathered before the run, so they are reported even when the run fails.
    check.refusals = conversion::regionFileProblems(report.folder, options.replace);

    conversion::SectionTally tally;
    report.run = conversion::convertSourceWith(request.source, tally, options);
    // The tally run is never given the folder, so the outcome is told it here.
    report.run.regionFolder = report.folder;
    if (!report.run.ok()) return report;
    for (std::size_t index = 0; index < conversion::kRegionCount; ++index) {
        // The regions array is indexed by each Region's numeric value.
        const auto region = static_cast<conversion::Region>(index);
        check.regions[index] = checkRegion(tally, region, conversion::regionFilePath(report.folder, region),
                                           check.refusals, check.replacing);
    }
    return report;
}

}  // namespace quendra::app
