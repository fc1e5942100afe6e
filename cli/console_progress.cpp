#include "cli/console_progress.h"

namespace quendra::cli {

conversion::RunProgress ConsoleProgress::forRun() {
    conversion::RunProgress progress;
    if (onTerminal_) progress = {[this](std::int32_t line) { show(line); }, kInterval};
    return progress;
}

void ConsoleProgress::show(std::int32_t line) {
    std::fprintf(stream_, "\r\033[KProcessing line %ld", static_cast<long>(line));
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
