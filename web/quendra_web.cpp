#include "web/quendra_web.h"

#include <emscripten.h>

#include <cstdint>
#include <string>

#include "conversion/convert.h"
#include "conversion/file_exists.h"
#include "web/outcome_json.h"

namespace {

// The page shows progress a few times a second.
constexpr std::chrono::milliseconds kProgressInterval{100};

// Hands the progress text to the script's Module.onCaption, when it set one.
EM_JS(void, quendra_show_caption, (const char* text), {
    if (Module["onCaption"]) Module["onCaption"](UTF8ToString(text));
});

void showProgress(std::int32_t line) {
    quendra_show_caption(("Processing line " + std::to_string(line)).c_str());
}

std::string lastOutcome;

}  // namespace

extern "C" const char* quendra_convert(const char* sourcePath, const char* outputDir) {
    quendra::conversion::RunOutcome outcome;
    // An empty file is nothing to convert: the page asks for another.
    if (!quendra::conversion::FileExists(sourcePath)) {
        outcome.status = quendra::conversion::RunStatus::Browsed;
    } else {
        quendra::conversion::RunOptions options;
        options.progress = {&showProgress, kProgressInterval};
        outcome = quendra::conversion::convertSource(sourcePath, outputDir, options);
    }
    lastOutcome = quendra::web::outcomeJson(outcome);
    return lastOutcome.c_str();
}
