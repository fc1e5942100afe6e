#pragma once

#include <string>

#include "conversion/run_host.h"

namespace quendra::web {

// The page's host for a conversion run: the source is a file mounted in the
// worker's file system, the region files live in an output folder of the
// same file system, and the progress caption is handed to the page's script.
class WebHost : public conversion::RunHost {
public:
    WebHost(std::string sourcePath, std::string outputDirectory);

    std::string caption() const override;
    void setCaption(const std::string& text) override;
    void repaintCaption() override;
    bool paintsProgressNow() const override;
    std::string sourcePath() const override;
    void browseForSource() override;
    std::string programDirectory() const override;

    // True once the run asked for another source (the one given is empty or missing).
    bool browsed() const { return browsed_; }

private:
    std::string caption_;
    std::string sourcePath_;
    std::string outputDirectory_;
    double lastShownMs_ = -1e9;
    mutable unsigned titlesSinceCheck_ = 0;
    bool browsed_ = false;
};

}  // namespace quendra::web
