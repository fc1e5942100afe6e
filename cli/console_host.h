#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "conversion/run_host.h"

namespace quendra::cli {

// The command line's side of a run: the source and output directory come
// from the arguments, and the progress caption goes to stderr as one line
// rewritten in place, at most ten times a second and only on a terminal.
class ConsoleHost : public conversion::RunHost {
public:
    ConsoleHost(std::string source, std::string outDir, std::FILE* progressStream, bool showProgress);
    ~ConsoleHost() override;

    std::string caption() const override { return caption_; }
    void setCaption(const std::string& text) override;
    void repaintCaption() override;
    bool paintsProgressNow() const override;
    bool showsProgress() const override { return showProgress_; }
    std::string sourcePath() const override { return source_; }
    void browseForSource() override { browsed_ = true; }
    std::string programDirectory() const override { return outDir_; }

    bool browsed() const { return browsed_; }
    // Removes the progress line, if one is shown.
    void clearProgress();

private:
    using Clock = std::chrono::steady_clock;

    std::string source_;
    std::string outDir_;
    std::string caption_;
    std::FILE* stream_;
    bool showProgress_;
    bool lineShown_ = false;
    bool browsed_ = false;
    Clock::time_point nextPaint_{};
};

}  // namespace quendra::cli
