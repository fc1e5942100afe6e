#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "texts/run_texts.h"
#include "cli/console_progress.h"
#include "conversion/convert.h"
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

// Off a terminal a run is told to tell nothing; on one, each line told is
// written over the last, and the line is cleared at the end.
TEST(ConsoleProgress, ShowsOnATerminalOnly) {
    for (const bool terminal : {false, true}) {
        std::unique_ptr<std::FILE, StreamCloser> stream(std::tmpfile());
        {
            ConsoleProgress progress(stream.get(), terminal);
            const conversion::RunProgress forRun = progress.forRun();
            EXPECT_EQ(static_cast<bool>(forRun.reached), terminal);
            if (forRun.reached) {
                EXPECT_EQ(forRun.interval, ConsoleProgress::kInterval);
                forRun.reached(2);
                forRun.reached(40);
            }
        }
        EXPECT_EQ(shown(stream.get()), terminal ? "\r\033[KProcessing line 2\r\033[KProcessing line 40\r\033[K" : "");
    }
}

// A run on a terminal shows its first title line at once and its last one
// at the end.
TEST(ConsoleProgress, ARunShowsItsFirstAndLastTitleLines) {
    TempDir out;
    std::unique_ptr<std::FILE, StreamCloser> stream(std::tmpfile());
    ConsoleProgress progress(stream.get(), true);
    conversion::RunOptions options;
    options.progress = progress.forRun();
    const conversion::RunOutcome outcome = conversion::convertSource(
        std::string(QUENDRA_CONVERSION_FIXTURES) + "/dropped_cheat/codelist.inf", out.str(), options);
    ASSERT_TRUE(outcome.ok()) << quendra::texts::describeFailure(outcome);
    const std::string text = shown(stream.get());
    EXPECT_EQ(text.rfind("\r\033[KProcessing line 2", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with("\r\033[KProcessing line 11")) << text;
}

}  // namespace
}  // namespace quendra::cli
