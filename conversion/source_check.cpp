/*
 * Counts a run's records by region, with how many share each section line, and compares them with
 * a region file. alreadyIn reads the file line by line through SourceReader and matches lines that
 * begin with "[" exactly as they stand. sectionsReplacedIn streams the file in 1 MiB blocks
 * through a SectionFilter and counts the sections it leaves out.
 */
#include "conversion/source_check.h"

#include "conversion/line_rules.h"
#include "conversion/run_failure.h"
#include "conversion/section_filter.h"
#include "conversion/source_reader.h"
#include "platform/file.h"

namespace quendra::conversion {

void SectionTally::write(const RecordInfo& info, std::string& record) {
    const auto region = static_cast<std::size_t>(info.region);
    ++records_[region];
    // A record starts with its section line; a serial holds no CR.
    ++sections_[region][record.substr(0, record.find(kLineEnd))];
}

std::int64_t SectionTally::alreadyIn(Region region, const std::string& path) const {
    auto unseen = sections_[static_cast<std::size_t>(region)];
    if (unseen.empty()) return 0;
    // A file whose size cannot be taken as a regular file holds none.
    if (!platform::regularFileSize(path).ok()) return 0;
    std::int64_t there = 0;
    try {
        SourceReader reader(path);
        std::string_view line;
        while (!unseen.empty() && reader.nextLine(line)) {
            // The line is compared byte for byte, case included, with the section lines as records
            // carry them.
            if (line.empty() || line.front() != '[') continue;
            const auto found = unseen.find(std::string(line));
            if (found == unseen.end()) continue;
            there += found->second;
            // Erasing counts each name once and lets the loop stop once all are found.
            unseen.erase(found);
        }
    } catch (const SourceError& error) {
        // The reader's error becomes a RunFailure that names the region file.
        throw RunFailure{error.reason, path, error.detail};
    }
    return there;
}

std::int64_t SectionTally::sectionsReplacedIn(Region region, const std::string& path) const {
    const auto& records = sections_[static_cast<std::size_t>(region)];
    if (records.empty() || !platform::regularFileSize(path).ok()) return 0;
    SectionNames names;
    for (const auto& [name, count] : records) names.insert(name);
    platform::FileResult<platform::SequentialFile> file = platform::SequentialFile::open(path);
    if (!file) throw RunFailure{"cannot open", path, file.error().message};
    // The sink discards the kept bytes; only the count is wanted.
    SectionFilter filter(names, [](std::string_view) {});
    std::string block(1 << 20, '\0');
    for (;;) {
        const platform::FileResult<std::size_t> got = file.value().read(block.data(), block.size());
        if (!got) throw RunFailure{"cannot read", path, got.error().message};
        if (got.value() == 0) break;
        filter.take(std::string_view(block).substr(0, got.value()));
    }
    filter.finish();
    return filter.sectionsLeftOut();
}

}  // namespace quendra::conversion
