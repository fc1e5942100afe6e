// quendra-convert: converts a [vell] database into the Tisko! region files
// from the command line, on the same engine as the window.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>

#include "platform/wide_text.h"
#else
#include <unistd.h>
#endif

#include "cli/command_line.h"
#include "cli/console_host.h"
#include "conversion/conversion_run.h"
#include "conversion/region_folder.h"
#include "platform/file.h"

namespace {

using namespace quendra;

constexpr int kExitConverted = 0;
constexpr int kExitRunFailed = 1;
constexpr int kExitUnusable = 2;

int refuse(const std::string& message) {
    std::fprintf(stderr, "quendra-convert: %s\n", message.c_str());
    return kExitUnusable;
}

std::string plural(std::int64_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// "3 records appended in DIR: pale.dat 1, jap.dat 1, us.dat 1; 7 cheats kept, 1 dropped; 29 lines read"
std::string summaryLine(const conversion::RunOutcome& outcome) {
    const conversion::RunCounts& counts = outcome.counts;
    return outcome.describeSuccess() + "; " + plural(counts.cheatsKept, "cheat") + " kept, " +
           std::to_string(counts.cheatsDropped) + " dropped; " + plural(counts.linesRead, "line") + " read";
}

// The -o folder, or where this copy of the program appends by default.
std::string outputFolder(const cli::Options& options) {
    if (options.outDir) return *options.outDir;
    return conversion::regionFolderFor(platform::executableDirectory());
}

#ifdef _WIN32
// True when stderr is a console, which then takes UTF-8 text and the
// escape sequences that rewrite the progress line.
bool prepareConsole() {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(err, &mode)) return false;
    SetConsoleOutputCP(CP_UTF8);
    return SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}
#else
bool prepareConsole() {
    // A file-size limit must show as a failed write, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    return ::isatty(STDERR_FILENO) == 1;
}
#endif

int convertMain(const std::vector<std::string>& args) {
    const bool progressOnTerminal = prepareConsole();
    const cli::ParseResult parsed = cli::parseCommandLine(args);
    if (!parsed.error.empty()) {
        return refuse(parsed.error + " (see quendra-convert --help)");
    }
    const cli::Options& options = parsed.options;
    if (options.help) {
        std::fputs(cli::usageText().c_str(), stdout);
        return kExitConverted;
    }
    if (options.version) {
        std::printf("quendra-convert %s\n", QUENDRA_VERSION);
        return kExitConverted;
    }

    if (const auto problem = platform::sourceFileProblem(options.source)) {
        return refuse("source " + options.source + ": " + *problem);
    }
    std::string outDir;
    try {
        outDir = outputFolder(options);
    } catch (const conversion::RunFailure& failure) {
        const std::string folder = failure.file.empty() ? "" : " " + failure.file;
        return refuse("output directory" + folder + ": " + failure.reason + ": " + failure.detail);
    }
    if (const auto problem = platform::writableDirectoryProblem(outDir)) {
        return refuse("output directory " + outDir + ": " + *problem);
    }

    cli::ConsoleHost host(options.source, outDir, stderr, progressOnTerminal);
    const conversion::RunOutcome outcome = conversion::runConversion(host);
    host.clearProgress();
    if (outcome.status == conversion::RunStatus::Browsed) {
        return refuse("source " + options.source + ": is missing or empty");
    }
    if (!outcome.ok()) {
        std::fprintf(stderr, "quendra-convert: %s\n", outcome.describeFailure().c_str());
        return kExitRunFailed;
    }
    std::printf("%s\n", summaryLine(outcome).c_str());
    return kExitConverted;
}

}  // namespace

#ifdef _WIN32
// The arguments arrive as UTF-16 and go on as UTF-8, whatever the code page.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(quendra::platform::narrow(argv[i]));
    return convertMain(args);
}
#else
int main(int argc, char** argv) {
    return convertMain(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
