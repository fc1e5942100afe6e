#include "app/run_request.h"

#include <utility>

#include "app/check_run.h"
#include "app/region_folder.h"
#include "app/source_rule.h"
#include "conversion/convert.h"
#include "platform/file.h"

namespace quendra::app {

namespace {

conversion::RunOptions runOptionsFor(const ConversionRequest& request, const std::string& folder) {
    conversion::RunOptions options;
    options.interruption = request.interruption;
    options.progress = request.progress;
    options.findingsStream = request.findingsStream;
    options.replace = request.action == Action::Replace;
    if (request.waitingForFolder) options.waitingForFolder = [&request, folder] { request.waitingForFolder(folder); };
    return options;
}

// A folder refused before the run. The run's outcome fails with it too, so
// that a front end that shows outcomes only shows it as a failure.
void refuseFolder(ConversionReport& report, Refusal refusal, conversion::RunFailure failure) {
    report.refused = std::move(refusal);
    conversion::markFailed(report.run, std::move(failure), {});
}

// The folder the run writes in: the one named, or this copy's own, made
// on first use. Empty when refused.
std::string chooseFolder(const ConversionRequest& request, ConversionReport& report) {
    std::string folder = request.folder;
    if (folder.empty()) {
        try {
            folder = regionFolderFor(request.programDirectory);
        } catch (conversion::RunFailure& failure) {
            Refusal refusal{Refusal::What::Folder, failure.file, failure.reason, failure.detail};
            refuseFolder(report, std::move(refusal), std::move(failure));
            return {};
        }
    }
    if (const platform::FileStatus writable = platform::checkWritableDirectory(folder); !writable) {
        const char* reason = request.action == Action::Replace ? "cannot replace in" : "cannot append in";
        refuseFolder(report, {Refusal::What::Folder, folder, {}, writable.error().message},
                     {reason, folder, writable.error().message});
        return {};
    }
    return folder;
}

}  // namespace

ConversionReport runRequest(const ConversionRequest& request) {
    ConversionReport report;
    if (auto problem = sourceProblem(request.source)) {
        report.refused = Refusal{Refusal::What::Source, request.source, {}, std::move(*problem)};
        report.run.status = conversion::RunStatus::NoSource;
        return report;
    }
    if (request.checkOnly) return checkRequest(request, runOptionsFor(request, {}));
    report.folder = chooseFolder(request, report);
    if (report.refused) return report;
    report.run = conversion::convertSource(request.source, report.folder, runOptionsFor(request, report.folder));
    return report;
}

}  // namespace quendra::app
