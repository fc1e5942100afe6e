#include "ui/logic/window_logic.h"

#include <system_error>
#include <utility>

#include "app/run_request.h"
#include "app/source_rule.h"
#include "texts/run_texts.h"
#include "ui/logic/browse_action.h"

namespace quendra::ui {

using conversion::RunStatus;

namespace {

// What the window gives as the cause of its interruption: any cause but 0
// stops a run.
constexpr int kWindowClosing = 1;

}  // namespace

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
    if (source.empty() || !app::FileExists(source)) {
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

// The window's one call into the application layer, on the run's thread:
// beside the program for a portable copy, in the user's folder for an
// installed one, which may fail to be made.
conversion::RunOutcome WindowLogic::runOnWorker(const std::string& source, const std::string& programDirectory) {
    app::ConversionRequest request;
    request.source = source;
    request.programDirectory = programDirectory;
    request.interruption = &*interruption_;
    request.progress = {[this](std::int32_t line) { showWhileRunning(texts::progressText(line)); }, kRepaintInterval,
                        clock_};
    request.waitingForFolder = [this](const std::string&) { showWhileRunning(texts::waitingText()); };
    return app::runRequest(request).run;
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
        view_.setDescriptionText(texts::stoppingText());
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
        view_.setDescriptionText(texts::failureCaption(lastOutcome_));
        view_.setDescriptionToolTip(texts::failureToolTip(lastOutcome_));
    } else if (lastOutcome_.status == RunStatus::Converted) {
        view_.setDescriptionToolTip(texts::successToolTip(lastOutcome_));
    }
}

}  // namespace quendra::ui
