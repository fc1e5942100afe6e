#include "ui/logic/window_logic.h"

#include <system_error>
#include <utility>

#include "conversion/convert.h"
#include "conversion/file_exists.h"
#include "conversion/region_folder.h"
#include "ui/logic/browse_action.h"
#include "ui/logic/failure_caption.h"

namespace quendra::ui {

using conversion::RunStatus;

namespace {

// What the window gives as the cause of its interruption: any cause but 0
// stops a run.
constexpr int kWindowClosing = 1;

}  // namespace

std::string progressText(std::int32_t line) {
    return "Processing line " + std::to_string(line);
}

std::string waitingText() {
    return "Waiting for another run to finish...";
}

std::string stoppingText() {
    return "Stopping after the record being written...";
}

std::string successToolTip(const conversion::RunOutcome& outcome) {
    std::string text = outcome.describeSuccess();
    for (const std::string& line : conversion::describeKinds(outcome.findings)) text += "\n" + line;
    return text;
}

WindowLogic::WindowLogic(WindowView& view, conversion::ProgressRate::Clock clock)
    : view_(view), clock_(std::move(clock)) {}

WindowLogic::~WindowLogic() {
    if (!worker_.joinable()) return;
    interruption_->request(kWindowClosing);
    worker_.join();
}

void WindowLogic::convert() {
    if (running()) return;  // one run at a time
    forgetLastEnding();
    lastOutcome_ = {};
    const std::string source = view_.pathBoxText(kOnlyMember);
    if (source.empty() || !conversion::FileExists(source)) {
        browseIntoPathBox(view_, kOnlyMember);
        lastOutcome_.status = RunStatus::NoSource;
        return;
    }
    view_.setFormBusy(true);
    interruption_.emplace();
    try {
        worker_ = std::thread([this, source, programDirectory = view_.programDirectory()] {
            conversion::RunOutcome outcome = runOnWorker(source, programDirectory);
            // The run's last act: after it the thread only ends.
            view_.postToWindowThread([this, outcome = std::move(outcome)]() mutable { endRun(std::move(outcome)); });
        });
    } catch (const std::system_error& error) {
        conversion::markFailed(lastOutcome_, {"cannot start the run", {}, error.what()}, {});
        showEnding();
        view_.setFormBusy(false);
    }
}

// On the run's thread. Beside the program for a portable copy, in the
// user's folder for an installed one, which may fail to be made.
conversion::RunOutcome WindowLogic::runOnWorker(const std::string& source, const std::string& programDirectory) {
    std::string folder;
    try {
        folder = conversion::regionFolderFor(programDirectory);
    } catch (conversion::RunFailure& failure) {
        conversion::RunOutcome outcome;
        conversion::markFailed(outcome, std::move(failure), {});
        return outcome;
    }
    return convertWithEngine(source, folder);
}

// The window's one call into the engine, on the run's thread.
conversion::RunOutcome WindowLogic::convertWithEngine(const std::string& source, const std::string& folder) {
    conversion::RunOptions options;
    options.interruption = &*interruption_;
    options.progress = {[this](std::int32_t line) { showWhileRunning(progressText(line)); }, kRepaintInterval, clock_};
    options.waitingForFolder = [this] { showWhileRunning(waitingText()); };
    return conversion::convertSource(source, folder, options);
}

// From the run's thread into Label1, unless the close box has put the
// stopping text there meanwhile.
void WindowLogic::showWhileRunning(std::string text) {
    view_.postToWindowThread([this, text = std::move(text)] {
        if (!closeWhenStopped_) view_.setDescriptionText(text);
    });
}

// On the window's thread, handed over by the run as its last act.
void WindowLogic::endRun(conversion::RunOutcome outcome) {
    worker_.join();
    lastOutcome_ = std::move(outcome);
    view_.setDescriptionText(caption_);
    showEnding();
    view_.setFormBusy(false);
    if (std::exchange(closeWhenStopped_, false)) view_.closeWindow();
}

bool WindowLogic::mayClose() {
    if (!running()) return true;
    if (!closeWhenStopped_) {
        closeWhenStopped_ = true;
        interruption_->request(kWindowClosing);
        view_.setDescriptionText(stoppingText());
    }
    return false;
}

void WindowLogic::setSourcePath(const std::string& path) {
    view_.setPathBoxText(kOnlyMember, path);
}

void WindowLogic::browse(std::int16_t Index) {
    if (running()) return;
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
