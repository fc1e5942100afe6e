/*
 * Builds the one-line failure text for the description label from an outcome's line, reason and
 * file.
 */
#include "ui/logic/failure_caption.h"

namespace quendra::ui {

namespace {

std::string withoutDirectory(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string failureCaption(const conversion::RunOutcome& outcome) {
    std::string text = "Failed";
    // A line of 0 or less is left out: "Failed: reason".
    if (outcome.line > 0) text += " at line " + std::to_string(outcome.line);
    text += ": " + outcome.reason;
    const std::string fileName = withoutDirectory(outcome.file);
    if (!fileName.empty()) text += " " + fileName;
    return text;
}

}  // namespace quendra::ui
