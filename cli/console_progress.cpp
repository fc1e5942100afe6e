/*
 * Gives a run a callback that rewrites one stderr line with the progress text, or an empty
 * RunProgress off a terminal; clear erases the line only after show has drawn one.
 */
#include "cli/console_progress.h"

#include <string>

#include "texts/run_texts.h"

namespace quendra::cli {

conversion::RunProgress ConsoleProgress::forRun() {
    conversion::RunProgress progress;
    // Off a terminal the default RunProgress is returned, so the run reports no progress.
    if (onTerminal_) progress = {[this](std::int32_t line) { show(line); }, kInterval};
    return progress;
}

void ConsoleProgress::show(std::int32_t line) {
    const std::string text = "\r\033[K" + texts::progressText(line);
    std::fputs(text.c_str(), stream_);
    std::fflush(stream_);
    lineShown_ = true;
}

void ConsoleProgress::clear() {
    if (!lineShown_) return;
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
    lineShown_ = false;
}

}  // namespace quendra::cli
