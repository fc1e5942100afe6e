#include "ui/logic/window_logic.h"

#include <utility>

#include "conversion/conversion_run.h"
#include "conversion/file_exists.h"
#include "conversion/region_folder.h"
#include "ui/logic/browse_action.h"

namespace quendra::ui {

using conversion::RunStatus;

std::string successToolTip(const conversion::RunOutcome& outcome) {
    std::string text = outcome.describeSuccess();
    for (const std::string& line : conversion::describeKinds(outcome.findings)) text += "\n" + line;
    return text;
}

WindowLogic::WindowLogic(WindowView& view, conversion::ProgressRate::Clock clock)
    : view_(view), rate_(kRepaintInterval, std::move(clock)) {}

const conversion::RunOutcome& WindowLogic::convert() {
    forgetLastEnding();
    const std::string source = sourcePath();
    if (source.empty() || !conversion::FileExists(source)) {
        browseForSource();
        lastOutcome_ = {};
        lastOutcome_.status = RunStatus::Browsed;
        return lastOutcome_;
    }
    view_.setConvertBusy(true);
    running_ = true;
    rate_.restart();
    progressUnpainted_ = false;
    lastOutcome_ = conversion::runConversion(*this);
    running_ = false;
    if (progressUnpainted_) {
        paintNow(unpaintedProgress_);
        progressUnpainted_ = false;
    }
    view_.setDescriptionText(caption_);
    showEnding();
    view_.dropQueuedInput();
    view_.setConvertBusy(false);
    return lastOutcome_;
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
        view_.setDescriptionText(lastOutcome_.failureCaption());
        view_.setDescriptionToolTip(lastOutcome_.describeFailure() + "\n" +
                                    lastOutcome_.describeAppendedBeforeFailure());
    } else if (lastOutcome_.status == RunStatus::Converted) {
        view_.setDescriptionToolTip(successToolTip(lastOutcome_));
    }
}

void WindowLogic::paintNow(const std::string& text) {
    view_.setDescriptionText(text);
    view_.paintDescriptionNow();
}

std::string WindowLogic::caption() const {
    return caption_;
}

void WindowLogic::setCaption(const std::string& text) {
    caption_ = text;
    if (!running_) {
        view_.setDescriptionText(caption_);
    }
}

void WindowLogic::repaintCaption() {
    if (!rate_.takeTurn()) {
        unpaintedProgress_ = caption_;
        progressUnpainted_ = true;
        return;
    }
    progressUnpainted_ = false;
    paintNow(caption_);
}

std::string WindowLogic::sourcePath() const {
    return view_.pathBoxText(kOnlyMember);
}

void WindowLogic::browseForSource() {
    browse(kOnlyMember);
}

// Beside the program for a portable copy, in the user's folder for an
// installed one; may throw RunFailure, which fails the run.
std::string WindowLogic::regionFolder() const {
    return conversion::regionFolderFor(view_.programDirectory());
}

}  // namespace quendra::ui
