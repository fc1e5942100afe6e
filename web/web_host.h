#pragma once

#include <string>

#include "conversion/progress_rate.h"
#include "conversion/run_host.h"

namespace quendra::web {

// The page's host for a conversion run: the source is a file mounted in the
// worker's file system, the region files live in an output folder of the
// same file system, and the progress caption is handed to the page's script.
class WebHost : public conversion::RunHost {
public:
    static constexpr std::chrono::milliseconds kCaptionInterval{100};

    WebHost(std::string sourcePath, std::string regionFolder);

    std::string caption() const override;
    void setCaption(const std::string& text) override;
    void repaintCaption() override;
    bool paintsProgressNow() const override;
    std::string sourcePath() const override;
    void browseForSource() override;
    std::string regionFolder() const override;

private:
    std::string caption_;
    std::string sourcePath_;
    std::string regionFolder_;
    conversion::ProgressRate rate_{kCaptionInterval};
    mutable unsigned titlesSinceCheck_ = 0;
};

}  // namespace quendra::web
