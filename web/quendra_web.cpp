#include "web/quendra_web.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/findings_report.h"
#include "conversion/convert.h"
#include "conversion/file_exists.h"
#include "web/outcome_json.h"

namespace {

// The page shows progress a few times a second.
constexpr std::chrono::milliseconds kProgressInterval{100};
// The findings file is written in blocks of this size.
constexpr std::size_t kFindingsBuffer = 256 * 1024;

// Hands the progress text to the script's Module.onCaption, when it set one.
EM_JS(void, quendra_show_caption, (const char* text), {
    if (Module["onCaption"]) Module["onCaption"](UTF8ToString(text));
});

void showProgress(std::int32_t line) {
    quendra_show_caption(("Processing line " + std::to_string(line)).c_str());
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// A path in outputDir named as the user knows that folder: shownFolder
// and the file's name, or the name alone.
void nameShownFolder(std::string& path, const std::string& outputDir, const std::string& shownFolder) {
    const std::string prefix = outputDir + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return;
    path.replace(0, prefix.size(), shownFolder.empty() ? std::string() : shownFolder + "/");
}

std::string lastOutcome;
std::string regionFiles;

}  // namespace

extern "C" const char* quendra_region_files(void) {
    if (regionFiles.empty()) regionFiles = quendra::web::regionFilesJson();
    return regionFiles.c_str();
}

extern "C" const char* quendra_convert(const char* sourcePath, const char* sourceName, const char* outputDir,
                                       const char* shownFolder, const char* findingsPath, int replace) {
    namespace conversion = quendra::conversion;
    conversion::RunOutcome outcome;
    // An empty file is nothing to convert: the page asks for another.
    if (!conversion::FileExists(sourcePath)) {
        outcome.status = conversion::RunStatus::NoSource;
    } else {
        conversion::RunOptions options;
        options.progress = {&showProgress, kProgressInterval};
        options.replace = replace != 0;
        // The buffer outlives the file, which writes its last block when closed.
        std::unique_ptr<char[]> findingsBuffer;
        FilePointer findings;
        if (*findingsPath != '\0') {
            findings.reset(std::fopen(findingsPath, "wb"));
            if (findings) {
                findingsBuffer = std::make_unique<char[]>(kFindingsBuffer);
                std::setvbuf(findings.get(), findingsBuffer.get(), _IOFBF, kFindingsBuffer);
                const std::string source = sourceName;
                options.findingsStream = [file = findings.get(), source](const conversion::Finding& finding) {
                    const std::string line = quendra::cli::warningLine(source, finding) + "\n";
                    std::fwrite(line.data(), 1, line.size(), file);
                };
            }
        }
        outcome = conversion::convertSource(sourcePath, outputDir, options);
        if (outcome.file == sourcePath) outcome.file = sourceName;
        nameShownFolder(outcome.file, outputDir, shownFolder);
    }
    lastOutcome = quendra::web::outcomeJson(outcome);
    return lastOutcome.c_str();
}
