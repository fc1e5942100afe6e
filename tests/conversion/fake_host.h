/*
 * A test double of conversion::RunHost that answers each query from a public field and records
 * what the run asks: every caption set, every repaint, every browse. Tests fill the fields before
 * a run and read them after; browsing copies pathAfterBrowse into path, so sourcePath returns the
 * picked path from then on.
 */
#pragma once

#include <string>
#include <vector>

#include "conversion/run_host.h"

namespace quendra::testing {

// Records what a run asks of its host.
class FakeHost : public conversion::RunHost {
public:
    std::string label = "This tool convert the [vell] Cheat Database into the Tisko! format.";
    std::string path;
    std::string directory;
    std::vector<std::string> captionsSet;
    int repaints = 0;
    int browseCalls = 0;
    std::string pathAfterBrowse;  // what the "user" picks when the dialog opens
    bool showsProgressCaptions = true;

    std::string caption() const override { return label; }
    void setCaption(const std::string& text) override {
        label = text;
        captionsSet.push_back(text);
    }
    void repaintCaption() override { ++repaints; }
    bool showsProgress() const override { return showsProgressCaptions; }
    std::string sourcePath() const override { return path; }
    void browseForSource() override {
        ++browseCalls;
        path = pathAfterBrowse;
    }
    std::string regionFolder() const override { return directory; }
};

}  // namespace quendra::testing
