#pragma once

#include <chrono>
#include <cstdint>
#include <string>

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
class WindowLogic {
public:
    // Progress reaches the label about 30 times a second.
    static constexpr std::chrono::milliseconds kRepaintInterval{33};

    explicit WindowLogic(WindowView& view, conversion::ProgressRate::Clock clock = &std::chrono::steady_clock::now);

    // The convert button: one whole conversion run, or the browse action
    // when the path box names no usable source. While the run works the
    // button is busy, and input given meanwhile is dropped when it ends.
    const conversion::RunOutcome& convert();
    // The browse button of member Index.
    void browse(std::int16_t Index);
    // A path handed over at start, such as a command-line argument: it
    // stands in the path box, and nothing runs until Convert is pressed.
    void setSourcePath(const std::string& path);

    const conversion::RunOutcome& lastOutcome() const { return lastOutcome_; }

private:
    void convertSource(const std::string& source);
    void paintProgress(std::int32_t line);
    void forgetLastEnding();
    void showEnding();

    WindowView& view_;
    conversion::ProgressRate::Clock clock_;
    // Label1's own caption, which it gets back after every run.
    std::string caption_ = kDescription;
    // A failure text stands in Label1 in place of caption_.
    bool failureShown_ = false;
    conversion::RunOutcome lastOutcome_;
};

}  // namespace quendra::ui
