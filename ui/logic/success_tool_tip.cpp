/*
 * Builds the success tool tip: the total record count, then each region in enum order with its
 * file name and count.
 */
#include "ui/logic/success_tool_tip.h"

#include "conversion/region.h"

namespace quendra::ui {

std::string successToolTip(const conversion::RunOutcome& outcome, const std::string& directory) {
    const auto total = outcome.counts.totalRecords();
    // Singular only for exactly one record; zero reads "0 records".
    std::string text = std::to_string(total) + (total == 1 ? " record" : " records") + " appended in " + directory;
    const char* separator = ": ";
    for (std::size_t region = 0; region < conversion::kRegionCount; ++region) {
        // The first separator is ": ", every later one ", ".
        text += separator;
        text += conversion::regionInfo(static_cast<conversion::Region>(region)).fileName;
        text += " " + std::to_string(outcome.counts.recordsWritten[region]);
        separator = ", ";
    }
    return text;
}

}  // namespace quendra::ui
