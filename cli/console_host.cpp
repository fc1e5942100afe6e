/*
 * setCaption only stores the text; repaintCaption draws it over the current terminal line when
 * progress is shown and the rate limiter grants a turn, and clearProgress erases only a line that
 * was drawn.
 */
#include "cli/console_host.h"

#include <utility>

namespace quendra::cli {

ConsoleHost::ConsoleHost(std::string source, std::string regionFolder, std::FILE* progressStream, bool showProgress)
    : source_(std::move(source)),
      regionFolder_(std::move(regionFolder)),
      stream_(progressStream),
      showProgress_(showProgress) {}

ConsoleHost::~ConsoleHost() {
    // Erases a progress line left behind, so later output starts at column 0.
    clearProgress();
}

void ConsoleHost::setCaption(const std::string& text) {
    caption_ = text;
}

bool ConsoleHost::paintsProgressNow() const {
    return showProgress_ && rate_.due();
}

void ConsoleHost::repaintCaption() {
    if (!showProgress_ || !rate_.takeTurn()) return;
    // "\r\033[K" returns to column 0 and erases to the end of the line, so a shorter caption
    // leaves nothing of a longer one.
    std::fprintf(stream_, "\r\033[K%s", caption_.c_str());
    std::fflush(stream_);
    lineShown_ = true;
}

void ConsoleHost::clearProgress() {
    if (!lineShown_) return;
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
    lineShown_ = false;
}

}  // namespace quendra::cli
