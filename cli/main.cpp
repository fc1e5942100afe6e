// quendra-convert: converts a [vell] database into the Tisko! region files
// from the command line, on the same engine as the window.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>

#include "platform/wide_text.h"
#else
#include <unistd.h>
#endif

#include "cli/command_line.h"
#include "cli/console_progress.h"
#include "cli/findings_report.h"
#include "cli/interrupt_handlers.h"
#include "conversion/convert.h"
#include "conversion/findings.h"
#include "conversion/region_file_writer.h"
#include "conversion/region_folder.h"
#include "conversion/source_check.h"
#include "platform/file.h"

namespace {

using namespace quendra;

constexpr int kExitConverted = 0;
constexpr int kExitRunFailed = 1;
constexpr int kExitUnusable = 2;

// One line on stderr. Paths and titles stand in it as given, so control
// bytes in them reach the terminal escaped.
void say(const std::string& message) {
    std::fprintf(stderr, "quendra-convert: %s\n", conversion::escapedText(message).c_str());
}

int refuse(const std::string& message) {
    say(message);
    return kExitUnusable;
}

// The output folder cannot be had (an installed copy's data folder that
// cannot be created).
int refuseFolder(const conversion::RunFailure& failure) {
    const std::string folder = failure.file.empty() ? "" : " " + failure.file;
    return refuse("output directory" + folder + ": " + failure.reason + ": " + failure.detail);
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

// The warnings go after what stdout holds, also when both reach one terminal.
void printWarningsAfterSummary(const cli::Options& options, const conversion::Findings& findings) {
    if (options.quiet) return;
    std::fflush(stdout);
    cli::printWarnings(stderr, options.source, findings, cli::kWarningsShown);
}

// The folder --check reports on, checked as a conversion checks it but
// creating nothing: on a refusal, the exit status the conversion would have.
std::optional<int> refuseCheckedFolder(const cli::Options& options, std::string& outDir) {
    try {
        outDir = options.outDir ? *options.outDir : conversion::regionFolderCheckedFor(platform::executableDirectory());
    } catch (const conversion::RunFailure& failure) {
        return refuseFolder(failure);
    }
    // A user's data folder that is missing would be made, writable.
    if (!options.outDir && !platform::isDirectory(outDir)) return std::nullopt;
    if (const platform::FileStatus writable = platform::checkWritableDirectory(outDir); !writable) {
        return refuse("output directory " + outDir + ": " + writable.error().message);
    }
    return std::nullopt;
}

// The region file lines of --check: the records per file, with those the
// file holds already, or why the file cannot be counted or appended to.
std::string regionCheckLines(const conversion::SectionTally& tally, const std::string& outDir,
                             const std::vector<conversion::RunFailure>& problems, bool replacing) {
    std::string lines;
    for (std::size_t index = 0; index < conversion::kRegionCount; ++index) {
        const auto region = static_cast<conversion::Region>(index);
        const std::string_view fileName = conversion::regionInfo(region).fileName;
        const std::string path = conversion::regionFilePath(outDir, region);
        const auto refused = std::find_if(problems.begin(), problems.end(),
                                          [&](const conversion::RunFailure& problem) { return problem.file == path; });
        if (refused != problems.end()) {
            lines += cli::regionRefusedLine(fileName, tally.records(region), refused->detail) + "\n";
            continue;
        }
        try {
            lines +=
                (replacing
                     ? cli::regionReplaceLine(fileName, tally.records(region), tally.sectionsReplacedIn(region, path))
                     : cli::regionCheckLine(fileName, tally.records(region), tally.alreadyIn(region, path))) +
                "\n";
        } catch (const conversion::RunFailure& failure) {
            lines += cli::regionUncountedLine(fileName, tally.records(region), failure.detail) + "\n";
        }
    }
    return lines;
}

// --check: the start-up checks of a conversion, then its run with a writer
// that only looks at the records, then each region file of the folder read
// for their section lines. Nothing is written or created, not even the
// folder. Exits as the conversion would: a region file it would refuse
// makes the status 1, after everything else has been said.
int checkMain(const cli::Options& options, bool progressOnTerminal) {
    std::string outDir;
    if (const auto refused = refuseCheckedFolder(options, outDir)) return *refused;
    const std::vector<conversion::RunFailure> problems = conversion::regionFileProblems(outDir, options.replace);

    cli::ConsoleProgress progress(stderr, progressOnTerminal);
    conversion::RunOptions runOptions;
    runOptions.progress = progress.forRun();
    // Every warning as it is found, so that memory does not follow their number.
    cli::WarningPrinter warnings(stderr, options.source);
    if (!options.quiet) {
        runOptions.findingsStream = [&](const conversion::Finding& finding) {
            progress.clear();
            warnings.print(finding);
        };
    }
    conversion::SectionTally tally;
    conversion::RunOutcome outcome = conversion::convertSourceWith(options.source, tally, runOptions);
    progress.clear();
    std::fflush(stderr);
    if (!outcome.ok()) {
        say(outcome.describeFailure());
        return kExitRunFailed;
    }
    const conversion::RunCounts& counts = outcome.counts;
    const std::int64_t records = counts.totalRecords();
    std::printf("%s: %s to %s in %s, nothing written; %s kept, %lld dropped; %s read\n%s",
                conversion::escapedText(options.source).c_str(), plural(records, "record").c_str(),
                options.replace ? "write" : "append", conversion::escapedText(outDir).c_str(),
                plural(counts.cheatsKept, "cheat").c_str(), static_cast<long long>(counts.cheatsDropped),
                plural(counts.linesRead, "line").c_str(),
                regionCheckLines(tally, outDir, problems, options.replace).c_str());
    std::fflush(stdout);
    if (!options.quiet) cli::printWarningCount(stderr, outcome.findings);
    if (problems.empty()) return kExitConverted;
    for (const conversion::RunFailure& problem : problems) {
        say(problem.reason + " " + problem.file + ": " + problem.detail);
    }
    say("a conversion would fail before writing any record");
    return kExitRunFailed;
}

// The conversion, stopped between two records by SIGINT, SIGTERM or SIGHUP
// (Ctrl-C, Ctrl-Break or a closed console on Windows).
conversion::RunOutcome runInterruptibly(const cli::Options& options, const std::string& outDir,
                                        cli::ConsoleProgress& progress, conversion::Interruption& interruption) {
    const cli::InterruptHandlers handlers(interruption);
    conversion::RunOptions runOptions;
    runOptions.interruption = &interruption;
    runOptions.progress = progress.forRun();
    runOptions.replace = options.replace;
    runOptions.waitingForFolder = [&] {
        progress.clear();
        say("waiting for another Quendra run to finish writing in " + outDir);
        std::fflush(stderr);
    };
    return conversion::convertSource(options.source, outDir, runOptions);
}

// "line 1234: interrupted by SIGINT" and what was appended before it; the
// status a shell gives a program that the signal ended.
int reportInterrupt(const conversion::RunOutcome& outcome, int cause) {
    say(outcome.describeFailure() + " by " + cli::interruptName(cause));
    say(outcome.describeAppendedBeforeFailure());
    return cli::interruptedExitStatus(cause);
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

// --check may list a million warnings: stderr takes them a buffer at a time,
// not one system call each. Whatever writes to stdout, or shows the
// progress line, flushes stderr first, so the order stays as written.
void bufferStderr() {
    static char buffer[1 << 16];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
}

int convertMain(const std::vector<std::string>& args) {
    bufferStderr();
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

    if (const platform::FileStatus readable = platform::checkSource(options.source); !readable) {
        return refuse("source " + options.source + ": " + readable.error().message);
    }
    if (options.check) return checkMain(options, progressOnTerminal);
    std::string outDir;
    try {
        outDir = outputFolder(options);
    } catch (const conversion::RunFailure& failure) {
        return refuseFolder(failure);
    }
    if (const platform::FileStatus writable = platform::checkWritableDirectory(outDir); !writable) {
        return refuse("output directory " + outDir + ": " + writable.error().message);
    }

    cli::ConsoleProgress progress(stderr, progressOnTerminal);
    conversion::Interruption interruption;
    const conversion::RunOutcome outcome = runInterruptibly(options, outDir, progress, interruption);
    progress.clear();
    if (outcome.status == conversion::RunStatus::Interrupted) return reportInterrupt(outcome, interruption.cause());
    if (!outcome.ok()) {
        say(outcome.describeFailure());
        say(outcome.describeAppendedBeforeFailure());
        return kExitRunFailed;
    }
    std::fflush(stderr);
    std::printf("%s\n", conversion::escapedText(summaryLine(outcome)).c_str());
    printWarningsAfterSummary(options, outcome.findings);
    return kExitConverted;
}

// What was printed must have arrived: a failed write of the help, the
// summary or a message fails the program, as in GNU tools, even when the
// conversion itself succeeded.
int afterWritingOutput(int exitCode) {
    const bool outFailed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    const int outError = errno;
    if (outFailed) std::fprintf(stderr, "quendra-convert: write error: %s\n", std::strerror(outError));
    const bool errFailed = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
    if ((outFailed || errFailed) && exitCode == kExitConverted) return kExitRunFailed;
    return exitCode;
}

}  // namespace

#ifdef _WIN32
// The arguments arrive as UTF-16 and go on as UTF-8, whatever the code page.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(quendra::platform::narrow(argv[i]));
    return afterWritingOutput(convertMain(args));
}
#else
int main(int argc, char** argv) {
    return afterWritingOutput(convertMain(std::vector<std::string>(argv + 1, argv + argc)));
}
#endif
