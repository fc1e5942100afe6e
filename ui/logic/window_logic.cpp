#include "ui/logic/window_logic.h"

#include <utility>

#include "conversion/convert.h"
#include "conversion/file_exists.h"
#include "conversion/region_folder.h"
#include "ui/logic/browse_action.h"
#include "ui/logic/failure_caption.h"

namespace quendra::ui {

using conversion::RunStatus;

std::string progressText(std::int32_t line) {
    return "Processing line " + std::to_string(line);
}

std::string waitingText() {
    return "Waiting for another run to finish...";
}

std::string successToolTip(const conversion::RunOutcome& outcome) {
    std::string text = outcome.describeSuccess();
    for (const std::string& line : conversion::describeKinds(outcome.findings)) text += "\n" + line;
    return text;
}

WindowLogic::WindowLogic(WindowView& view, conversion::ProgressRate::Clock clock)
    : view_(view), clock_(std::move(clock)) {}

const conversion::RunOutcome& WindowLogic::convert() {
    forgetLastEnding();
    lastOutcome_ = {};
    const std::string source = view_.pathBoxText(kOnlyMember);
    if (source.empty() || !conversion::FileExists(source)) {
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
    std::string folder;
    try {
        folder = conversion::regionFolderFor(view_.programDirectory());
    } catch (conversion::RunFailure& failure) {
        conversion::markFailed(lastOutcome_, std::move(failure), {});
        return;
    }
    conversion::RunOptions options;
    options.progress = {[this](std::int32_t line) { paintProgress(line); }, kRepaintInterval, clock_};
    options.waitingForFolder = [this] {
        view_.setDescriptionText(waitingText());
        view_.paintDescriptionNow();
    };
    lastOutcome_ = conversion::convertSource(source, folder, options);
    view_.setDescriptionText(caption_);
}

// The window's event loop waits while the run works: the label is painted
// at once.
void WindowLogic::paintProgress(std::int32_t line) {
    view_.setDescriptionText(progressText(line));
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
        view_.setDescriptionText(failureCaption(lastOutcome_));
        view_.setDescriptionToolTip(lastOutcome_.describeFailure() + "\n" +
                                    lastOutcome_.describeAppendedBeforeFailure());
    } else if (lastOutcome_.status == RunStatus::Converted) {
        view_.setDescriptionToolTip(successToolTip(lastOutcome_));
    }
}

}  // namespace quendra::ui
