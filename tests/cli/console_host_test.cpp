#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/console_host.h"
#include "conversion/conversion_run.h"
#include "support/temp_dir.h"

namespace quendra::cli {
namespace {

using testing::TempDir;

struct StreamCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string shown(std::FILE* stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
    return text;
}

// The run formats a progress caption only when the host will paint it:
// never without a terminal, and not again within a tenth of a second.
TEST(ConsoleHost, PaintsProgressOnlyWhenItWillShowIt) {
    for (const bool terminal : {false, true}) {
        std::unique_ptr<std::FILE, StreamCloser> stream(std::tmpfile());
        ConsoleHost host("source.inf", ".", stream.get(), terminal);
        EXPECT_EQ(host.showsProgress(), terminal);
        EXPECT_EQ(host.paintsProgressNow(), terminal);
        host.setCaption("Processing line 2");
        host.repaintCaption();
        EXPECT_FALSE(host.paintsProgressNow()) << "right after a paint";
        EXPECT_EQ(shown(stream.get()), terminal ? "\r\033[KProcessing line 2" : "");
    }
}

// Progress skipped between paints leaves the run's output and the caption
// it gives back as they were.
TEST(ConsoleHost, RunWithSkippedProgressGivesTheCaptionBack) {
    TempDir out;
    std::unique_ptr<std::FILE, StreamCloser> stream(std::tmpfile());
    ConsoleHost host(std::string(QUENDRA_CONVERSION_FIXTURES) + "/dropped_cheat/codelist.inf", out.str(), stream.get(),
                     true);
    host.setCaption("ready");
    const conversion::RunOutcome outcome = conversion::runConversion(host);
    ASSERT_TRUE(outcome.ok()) << outcome.describeFailure();
    EXPECT_EQ(host.caption(), "ready");
    // The first title line is painted; the later ones fall within the same
    // tenth of a second unless the machine stalls the run.
    EXPECT_EQ(shown(stream.get()).rfind("\r\033[KProcessing line 2", 0), 0u);
}

}  // namespace
}  // namespace quendra::cli
