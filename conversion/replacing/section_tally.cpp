/*
 * Counts a run's records by region, with how many share each section key, and then reads a region
 * file to tell how many of those records already have a section there, or how many of its sections
 * they would replace. Both readings go through SectionReader's rules, so the counts match what a
 * replacing run finds and leaves out.
 */
#include "conversion/replacing/section_tally.h"

#include <algorithm>

#include "conversion/replacing/section_reader.h"
#include "platform/file.h"

namespace quendra::conversion {

void SectionTally::write(const RecordInfo& info, std::string& record) {
    const auto region = static_cast<std::size_t>(info.region);
    ++records_[region];
    // Keyed by sectionKey, so " [SLUS_001.23] " and "[slus_001.23]" count under one key; two
    // records with that line make its count 2.
    ++sections_[region][sectionKey(recordSectionLine(record))];
}

std::int64_t SectionTally::alreadyIn(Region region, const std::string& path) const {
    // A copy, since the method is const and each key found is erased from it.
    auto unseen = sections_[static_cast<std::size_t>(region)];
    if (unseen.empty() || !platform::regularFileSize(path).ok()) return 0;
    std::size_t longest = 0;
    // Section lines with names longer than every key are kept unasked, since none can match.
    for (const auto& [key, count] : unseen) longest = std::max(longest, key.size());
    std::int64_t there = 0;
    SectionReader reader(longest,
                         [&](const std::string& key) {
                             if (const auto found = unseen.find(key); found != unseen.end()) {
                                 there += found->second;
                                 unseen.erase(found);
                             }
                             // The sink is empty, so keeping goes nowhere; only the count matters.
                             return true;
                         },
                         {});
    readRegionFile(path, [&](std::string_view bytes) {
        reader.take(bytes);
        // Returning false stops the reading once every key has been found.
        return !unseen.empty();
    });
    reader.finish();
    return there;
}

std::int64_t SectionTally::sectionsReplacedIn(Region region, const std::string& path) const {
    const auto& records = sections_[static_cast<std::size_t>(region)];
    if (records.empty() || !platform::regularFileSize(path).ok()) return 0;
    SectionNames names;
    for (const auto& [key, count] : records) names.insert(key);
    // Every matching section is counted, so a name that stands twice in the file counts twice.
    SectionFilter filter(std::move(names), {});
    readRegionFile(path, [&](std::string_view bytes) {
        filter.take(bytes);
        return true;
    });
    filter.finish();
    return filter.sectionsLeftOut();
}

}  // namespace quendra::conversion
