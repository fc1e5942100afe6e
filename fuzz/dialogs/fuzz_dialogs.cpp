// Feeds arbitrary text to the file dialogs' filter conversion and result
// functions and checks what must hold for any input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "ui/logic/file_dialog_logic.h"

namespace {

using namespace quendra::ui;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Each '|' must become a NUL, and a final NUL is added unless the input already ended with '|'. So
// "A|*.a" gives "A\0*.a\0", while "A|*.a|" also gives two NULs.
void checkFilter(std::string_view filter) {
    const std::string converted = convertFilter(filter);
    require(!converted.empty() && converted.back() == '\0');
    require(converted.find('|') == std::string::npos);
    const auto nuls = static_cast<std::size_t>(std::count(converted.begin(), converted.end(), '\0'));
    const auto bars = static_cast<std::size_t>(std::count(filter.begin(), filter.end(), '|'));
    const auto nulsBefore = static_cast<std::size_t>(std::count(filter.begin(), filter.end(), '\0'));
    const bool endedWithBar = !filter.empty() && filter.back() == '|';
    require(nuls == nulsBefore + bars + (endedWithBar ? 0 : 1));

    for (const auto& name : nameFilters(filter)) {
        // Qt reads the patterns between the last brackets.
        require(!name.empty() && name.back() == ')' && name.find('(') != std::string::npos);
    }
    // The same text serves as the filter and as the initial name, so the name taken from it can be
    // no longer than the input.
    const auto request = buildDialogRequest(DialogKind::Open, filter, "t", "", filter, "/home",
                                            [](const std::string&) { return false; });
    // When there are name filters, the first one is the selected filter.
    require(request.nameFilters.empty() || request.selectedNameFilter == request.nameFilters.front());
    require(request.initialFileName.size() <= filter.size());
}

void checkResult(std::string_view chosen) {
    const std::string result = dialogResult(std::string(chosen));
    // The result must have no space at either edge, hold no NUL, and appear within the chosen
    // text.
    require(result.empty() || (result.front() != ' ' && result.back() != ' '));
    require(result.find('\0') == std::string::npos);
    require(chosen.find(result) != std::string_view::npos);
    const std::string buffer = fileNameBuffer(chosen, 256);
    // However long the chosen text is, the buffer is exactly 256 bytes and ends with a NUL.
    require(buffer.size() == 256 && buffer.back() == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkFilter(input);
    checkResult(input);
    require(dialogResult(std::nullopt).empty());
    return 0;
}
