#include "cli/console_host.h"

#include <utility>

namespace quendra::cli {

namespace {
constexpr auto kPaintInterval = std::chrono::milliseconds(100);
}

ConsoleHost::ConsoleHost(std::string source, std::string outDir, std::FILE* progressStream, bool showProgress)
    : source_(std::move(source)), outDir_(std::move(outDir)), stream_(progressStream), showProgress_(showProgress) {}

ConsoleHost::~ConsoleHost() {
    clearProgress();
}

void ConsoleHost::setCaption(const std::string& text) {
    caption_ = text;
}

bool ConsoleHost::paintsProgressNow() const {
    return showProgress_ && Clock::now() >= nextPaint_;
}

void ConsoleHost::repaintCaption() {
    if (!showProgress_) return;
    const auto now = Clock::now();
    if (now < nextPaint_) return;
    nextPaint_ = now + kPaintInterval;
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
