#pragma once

#include <cstdint>
#include <string>

#include "conversion/run_host.h"
#include "conversion/run_outcome.h"
#include "conversion/progress_rate.h"
#include "ui/logic/window_view.h"

namespace quendra::ui {

inline constexpr const char* kWindowCaption = "Convert [vell] to Tisko! (BETA)";
inline constexpr const char* kDescription = "This tool convert the [vell] Cheat Database into the Tisko! format.";
inline constexpr const char* kCreditToolTip = "https://wendral.example.org/";
inline constexpr const char* kCreditLink = "https://wendral.example.org/quendra/";
// The run always uses the first member of the path box group.
inline constexpr std::int16_t kOnlyMember = 1;

// Label1's tool tip after a conversion: where the records went and how many,
// then a line per kind of finding with its count and first line.
std::string successToolTip(const conversion::RunOutcome& outcome);

// What every window does around a conversion run, whatever its toolkit: it
// hosts the run over a WindowView, appends where the copy's kind says
// (beside a portable program, in the user's folder for an installed one),
// paints the progress at a limited rate, and tells how the run ended in the
// description label and its tool tip.
class WindowLogic : private conversion::RunHost {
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
    std::string caption() const override;
    void setCaption(const std::string& text) override;
    void repaintCaption() override;
    std::string sourcePath() const override;
    void browseForSource() override;
    std::string regionFolder() const override;

    void paintNow(const std::string& text);
    void forgetLastEnding();
    void showEnding();

    WindowView& view_;
    conversion::ProgressRate rate_;

    // Label1's caption as the run sees it. While a run works, the label gets
    // a progress text only when a paint is due.
    std::string caption_ = kDescription;
    bool running_ = false;
    // The newest progress text that was skipped for the rate: it is painted
    // before the label gets its caption back, so the last count is seen.
    std::string unpaintedProgress_;
    bool progressUnpainted_ = false;
    // A failure text stands in Label1 in place of caption_.
    bool failureShown_ = false;

    conversion::RunOutcome lastOutcome_;
};

}  // namespace quendra::ui
