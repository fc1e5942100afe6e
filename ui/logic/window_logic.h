#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "conversion/interruption.h"
#include "conversion/progress_rate.h"
#include "conversion/run_outcome.h"
#include "ui/logic/window_view.h"

namespace quendra::ui {

inline constexpr const char* kWindowCaption = "Convert [vell] to Tisko! (BETA)";
inline constexpr const char* kDescription = "This tool convert the [vell] Cheat Database into the Tisko! format.";
inline constexpr const char* kCreditToolTip = "https://wendral.example.org/";
inline constexpr const char* kCreditLink = "https://wendral.example.org/quendra/";
// The run always uses the first member of the path box group.
inline constexpr std::int16_t kOnlyMember = 1;

// What every window does around a conversion run, whatever its toolkit:
// the convert button browses instead when the path box names no usable
// source; a run appends where the copy's kind says (beside a portable
// program, in the user's folder for an installed one), shows its progress
// in Label1 at a limited rate and gives Label1 its caption back; how the
// run ended goes into Label1 and its tool tip. The toolkit's window is a
// WindowView.
//
// The run works on a thread of its own, so that the window paints and
// answers the system meanwhile. That thread never touches the window: its
// progress, its wait for another run and its ending are handed to the
// window's thread (WindowView::postToWindowThread), where everything else
// here happens.
class WindowLogic {
public:
    // Progress reaches the label about 30 times a second.
    static constexpr std::chrono::milliseconds kRepaintInterval{33};

    // The clock is the one the run's progress rate reads, on the run's thread.
    explicit WindowLogic(WindowView& view, conversion::ProgressRate::Clock clock = &std::chrono::steady_clock::now);
    // A run that still works is stopped between two records and waited for.
    ~WindowLogic();
    WindowLogic(const WindowLogic&) = delete;
    WindowLogic& operator=(const WindowLogic&) = delete;

    // The convert button: starts one whole conversion run and returns while
    // it works, or runs the browse action when the path box names no usable
    // source. The form is busy from the start of the run until its ending is
    // shown; a press meanwhile does nothing.
    void convert();
    // The browse button of member Index; nothing while a run works.
    void browse(std::int16_t Index);
    // A path handed over at start, such as a command-line argument: it
    // stands in the path box, and nothing runs until Convert is pressed.
    void setSourcePath(const std::string& path);
    // The close box: true when the window may close now. During a run the
    // run is asked to stop between two records, Label1 says so and false
    // comes back; once the run has stopped, its ending is shown and the
    // window is closed (WindowView::closeWindow).
    bool mayClose();

    // From the start of a run until its ending is shown.
    bool running() const { return worker_.joinable(); }
    // How the last press of Convert ended; empty while its run works.
    const conversion::RunOutcome& lastOutcome() const { return lastOutcome_; }

private:
    conversion::RunOutcome runOnWorker(const std::string& source, const std::string& programDirectory);
    void showWhileRunning(std::string text);
    void endRun(conversion::RunOutcome outcome);
    void forgetLastEnding();
    void showEnding();

    WindowView& view_;
    conversion::ProgressRate::Clock clock_;
    // Label1's own caption, which it gets back after every run.
    std::string caption_ = kDescription;
    // A failure text stands in Label1 in place of caption_.
    bool failureShown_ = false;
    conversion::RunOutcome lastOutcome_;
    // Set by the close box during a run: the window closes when it ends.
    bool closeWhenStopped_ = false;
    // A fresh one for every run; the run's thread reads it.
    std::optional<conversion::Interruption> interruption_;
    // The run's thread: joinable from the start of the run until its ending
    // is shown.
    std::thread worker_;
};

}  // namespace quendra::ui
