#include "ui/logic/window_logic.h"

#include <utility>

#include "app/run_request.h"
#include "app/source_rule.h"
#include "texts/run_texts.h"
#include "ui/logic/browse_action.h"

namespace quendra::ui {

using conversion::RunStatus;

WindowLogic::WindowLogic(WindowView& view, conversion::ProgressRate::Clock clock)
    : view_(view), clock_(std::move(clock)) {}

const conversion::RunOutcome& WindowLogic::convert() {
    forgetLastEnding();
    lastOutcome_ = {};
    const std::string source = view_.pathBoxText(kOnlyMember);
    if (source.empty() || !app::FileExists(source)) {
        browse(kOnlyMember);
        lastOutcome_.status = RunStatus::NoSource;
        return lastOutcome_;
    }
    view_.setConvertBusy(true);
    convertSource(source);
    showEnding();
    view_.dropQueuedInput();
    view_.setConvertBusy(false);
    return lastOutcome_;
}

// Beside the program for a portable copy, in the user's folder for an
// installed one, which may fail to be made.
void WindowLogic::convertSource(const std::string& source) {
    app::ConversionRequest request;
    request.source = source;
    request.programDirectory = view_.programDirectory();
    request.progress = {[this](std::int32_t line) { paintProgress(line); }, kRepaintInterval, clock_};
    request.waitingForFolder = [this](const std::string&) {
        view_.setDescriptionText(texts::waitingText());
        view_.paintDescriptionNow();
    };
    lastOutcome_ = app::runRequest(request).run;
    view_.setDescriptionText(caption_);
}

// The window's event loop waits while the run works: the label is painted
// at once.
void WindowLogic::paintProgress(std::int32_t line) {
    view_.setDescriptionText(texts::progressText(line));
    view_.paintDescriptionNow();
}

void WindowLogic::setSourcePath(const std::string& path) {
    view_.setPathBoxText(kOnlyMember, path);
}

void WindowLogic::browse(std::int16_t Index) {
    browseIntoPathBox(view_, Index);
}

void WindowLogic::forgetLastEnding() {
    if (failureShown_) {
        failureShown_ = false;
        view_.setDescriptionText(caption_);
    }
    view_.setDescriptionToolTip({});
}

void WindowLogic::showEnding() {
    if (!lastOutcome_.ok()) {
        failureShown_ = true;
        view_.setDescriptionText(texts::failureCaption(lastOutcome_));
        view_.setDescriptionToolTip(texts::failureToolTip(lastOutcome_));
    } else if (lastOutcome_.status == RunStatus::Converted) {
        view_.setDescriptionToolTip(texts::successToolTip(lastOutcome_));
    }
}

}  // namespace quendra::ui
