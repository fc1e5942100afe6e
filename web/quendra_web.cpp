#include "web/quendra_web.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "app/conversion_report.h"
#include "app/run_request.h"
#include "conversion/run_outcome.h"
#include "texts/outcome_json.h"
#include "texts/run_texts.h"
#include "texts/warning_texts.h"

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
    quendra_show_caption(quendra::texts::progressText(line).c_str());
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

std::string inShownFolder(const std::string& name, const std::string& shownFolder) {
    return shownFolder.empty() ? name : shownFolder + "/" + name;
}

std::string lastOutcome;
std::string regionFiles;

}  // namespace

extern "C" const char* quendra_region_files(void) {
    if (regionFiles.empty()) regionFiles = quendra::texts::regionFilesJson();
    return regionFiles.c_str();
}

extern "C" const char* quendra_convert(const char* sourcePath, const char* sourceName, const char* outputDir,
                                       const char* shownFolder, const char* findingsPath, int replace) {
    namespace app = quendra::app;
    app::ConversionRequest request;
    request.source = sourcePath;
    request.folder = outputDir;
    request.action = replace != 0 ? app::Action::Replace : app::Action::Append;
    request.progress = {&showProgress, kProgressInterval};
    // The buffer outlives the file, which writes its last block when closed.
    std::unique_ptr<char[]> findingsBuffer;
    FilePointer findings;
    if (*findingsPath != '\0') {
        findings.reset(std::fopen(findingsPath, "wb"));
        if (findings) {
            findingsBuffer = std::make_unique<char[]>(kFindingsBuffer);
            std::setvbuf(findings.get(), findingsBuffer.get(), _IOFBF, kFindingsBuffer);
            request.findingsStream = [file = findings.get(), lines = quendra::texts::WarningLines(sourceName)](
                                         const quendra::conversion::Finding& finding) {
                const std::string line = lines.lineFor(finding) + "\n";
                std::fwrite(line.data(), 1, line.size(), file);
            };
        }
    }
    app::ConversionReport report = app::runRequest(request);
    findings.reset();
    // The page names the source and the folder as the user knows them.
    if (report.refused && report.refused->what == app::Refusal::What::Source) report.refused->path = sourceName;
    quendra::conversion::RunOutcome& outcome = report.run;
    if (outcome.file == sourcePath) outcome.file = sourceName;
    nameShownFolder(outcome.file, outputDir, shownFolder);
    lastOutcome = quendra::texts::outcomeJson(report);
    return lastOutcome.c_str();
}

extern "C" const char* quendra_refused_outcome(const char* name, const char* message, const char* shownFolder,
                                               int replace) {
    quendra::app::ConversionReport report;
    quendra::conversion::RunOutcome& outcome = report.run;
    quendra::conversion::markFailed(outcome, {"cannot open", inShownFolder(name, shownFolder), message}, {});
    if (replace != 0) outcome.replace.emplace();
    lastOutcome = quendra::texts::outcomeJson(report);
    return lastOutcome.c_str();
}
