#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "conversion/progress_rate.h"
#include "conversion/run_host.h"

namespace quendra::cli {

// The command line's side of a run: the source and output directory come
// from the arguments, and the progress caption goes to stderr as one line
// rewritten in place, at most ten times a second and only on a terminal.
class ConsoleHost : public conversion::RunHost {
public:
    static constexpr std::chrono::milliseconds kProgressInterval{100};

    ConsoleHost(std::string source, std::string regionFolder, std::FILE* progressStream, bool showProgress);
    ~ConsoleHost() override;

    std::string caption() const override { return caption_; }
    void setCaption(const std::string& text) override;
    void repaintCaption() override;
    bool paintsProgressNow() const override;
    bool showsProgress() const override { return showProgress_; }
    std::string sourcePath() const override { return source_; }
    // The source was checked before the run: a run that still finds it
    // unusable ends as Browsed, which the caller reports.
    void browseForSource() override {}
    std::string regionFolder() const override { return regionFolder_; }

    // Removes the progress line, if one is shown.
    void clearProgress();

private:
    std::string source_;
    std::string regionFolder_;
    std::string caption_;
    std::FILE* stream_;
    bool showProgress_;
    bool lineShown_ = false;
    conversion::ProgressRate rate_{kProgressInterval};
};

}  // namespace quendra::cli
