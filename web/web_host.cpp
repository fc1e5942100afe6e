#include "web/web_host.h"

#include <emscripten.h>

#include <utility>

namespace quendra::web {

namespace {

// The run offers a progress caption on every title line; the page needs a
// few per second. Asking the clock is a call out to JavaScript, so it is
// asked only on every few hundredth title line, and the caption is made
// only when it will be shown.
constexpr unsigned kTitlesPerClockCheck = 256;

// Hands the caption to the script's Module.onCaption, when it set one.
EM_JS(void, quendra_show_caption, (const char* text), {
    if (Module["onCaption"]) Module["onCaption"](UTF8ToString(text));
});

}  // namespace

WebHost::WebHost(std::string sourcePath, std::string regionFolder)
    : sourcePath_(std::move(sourcePath)), regionFolder_(std::move(regionFolder)) {}

std::string WebHost::caption() const {
    return caption_;
}

void WebHost::setCaption(const std::string& text) {
    caption_ = text;
}

bool WebHost::paintsProgressNow() const {
    if (++titlesSinceCheck_ < kTitlesPerClockCheck) return false;
    titlesSinceCheck_ = 0;
    return rate_.due();
}

void WebHost::repaintCaption() {
    rate_.markShown();
    quendra_show_caption(caption_.c_str());
}

std::string WebHost::sourcePath() const {
    return sourcePath_;
}

// The page passes a picked file: a run that finds it unusable ends as
// Browsed, which the page reports.
void WebHost::browseForSource() {}

std::string WebHost::regionFolder() const {
    return regionFolder_;
}

}  // namespace quendra::web
