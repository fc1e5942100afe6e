#include "web/quendra_web.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

// The last run's report, which the folder mode words again once it has
// committed the region files, and its JSON.
quendra::app::ConversionReport lastReport;
std::string lastOutcome;
std::string leftOut;
std::string regionFiles;

// text's lines, split at LF; none for "".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Reads the folder mode's results: a line per region file,
// "NAME\tSIZE\tSTATE\tMESSAGE", SIZE "-" for a file not there or empty,
// STATE w (written), n (not written, MESSAGE says why) or c (another
// program changed it meanwhile).
quendra::texts::FolderResults folderResults(const std::string& name, const std::string& lines) {
    quendra::texts::FolderResults folder{name, {}};
    for (const std::string& line : linesOf(lines)) {
        const std::size_t tab1 = line.find('\t');
        if (tab1 == std::string::npos) continue;
        const std::size_t tab2 = line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) continue;
        const std::size_t tab3 = line.find('\t', tab2 + 1);
        if (tab3 == std::string::npos) continue;
        quendra::texts::FolderFileResult file;
        file.name = line.substr(0, tab1);
        if (line[tab1 + 1] != '-') file.size = std::strtoull(line.c_str() + tab1 + 1, nullptr, 10);
        const char state = line[tab2 + 1];
        if (state != 'w') file.notWritten = line.substr(tab3 + 1);
        file.changedMeanwhile = state == 'c';
        folder.files.push_back(std::move(file));
    }
    return folder;
}

// A replacing run's region file that another program changed before the
// folder mode could commit it was not replaced, as the engine marks such
// a file.
void markChangedMeanwhile(quendra::conversion::RunOutcome& outcome, const quendra::texts::FolderResults& folder) {
    if (!outcome.replace) return;
    for (std::size_t region = 0; region < quendra::conversion::kRegionCount; ++region) {
        const auto* file =
            folder.find(std::string(regionInfo(static_cast<quendra::conversion::Region>(region)).fileName));
        if (file != nullptr && file->changedMeanwhile) {
            outcome.replace->fate[region] = quendra::conversion::RegionFate::ChangedMeanwhile;
        }
    }
}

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
    lastReport = app::runRequest(request);
    app::ConversionReport& report = lastReport;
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
    lastReport = {};
    quendra::conversion::RunOutcome& outcome = lastReport.run;
    quendra::conversion::markFailed(outcome, {"cannot open", inShownFolder(name, shownFolder), message}, {});
    if (replace != 0) outcome.replace.emplace();
    lastOutcome = quendra::texts::outcomeJson(lastReport);
    return lastOutcome.c_str();
}

extern "C" const char* quendra_left_out(const char* ignored, const char* replaced) {
    std::vector<std::string> ignoredNames;
    for (const std::string& line : linesOf(ignored)) ignoredNames.push_back(line);
    std::vector<quendra::texts::LeftOutFile> replacedFiles;
    for (const std::string& line : linesOf(replaced)) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) replacedFiles.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    leftOut = quendra::texts::leftOutJson(ignoredNames, replacedFiles);
    return leftOut.c_str();
}

extern "C" const char* quendra_folder_outcome(const char* shownFolder, const char* files) {
    const quendra::texts::FolderResults folder = folderResults(shownFolder, files);
    markChangedMeanwhile(lastReport.run, folder);
    lastOutcome = quendra::texts::outcomeJson(lastReport, &folder);
    return lastOutcome.c_str();
}
