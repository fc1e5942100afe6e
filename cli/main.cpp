// quendra-convert: converts a [vell] database into the Tisko! region files
// from the command line, on the same engine as the window.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>

#include "platform/wide_text.h"
#else
#include <unistd.h>
#endif

#include "app/run_request.h"
#include "cli/command_line.h"
#include "cli/console_progress.h"
#include "cli/findings_report.h"
#include "cli/interrupt_handlers.h"
#include "conversion/findings/findings.h"
#include "platform/file.h"
#include "texts/check_texts.h"
#include "texts/run_texts.h"
#include "texts/warning_texts.h"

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

// The warnings go after what stdout holds, also when both reach one terminal.
void printWarningsAfterSummary(const cli::Options& options, const conversion::Findings& findings) {
    if (options.quiet) return;
    std::fflush(stdout);
    cli::printWarnings(stderr, options.source, findings, cli::kWarningsShown);
}

app::ConversionRequest requestFor(const cli::Options& options) {
    app::ConversionRequest request;
    request.source = options.source;
    if (options.outDir) request.folder = *options.outDir;
    request.programDirectory = platform::executableDirectory();
    request.action = options.replace ? app::Action::Replace : app::Action::Append;
    request.checkOnly = options.check;
    return request;
}

// --check: every warning as it is found, then the summary and a line per
// region file. Exits as the conversion would: a region file it would
// refuse makes the status 1, after everything else has been said.
int reportCheck(const cli::Options& options, const app::ConversionReport& report) {
    std::fflush(stderr);
    if (!report.run.ok()) {
        say(texts::describeFailure(report.run));
        return kExitRunFailed;
    }
    std::printf("%s\n%s", texts::checkSummaryLine(options.source, report).c_str(),
                texts::checkRegionLines(report).c_str());
    std::fflush(stdout);
    if (!options.quiet) cli::printWarningCount(stderr, report.run.findings);
    if (!report.check->runWouldFail()) return kExitConverted;
    for (const conversion::RunFailure& problem : report.check->refusals) {
        say(problem.reason + " " + problem.file + ": " + problem.detail);
    }
    say("a conversion would fail before writing any record");
    return kExitRunFailed;
}

// "line 1234: interrupted by SIGINT" and what was appended before it; the
// status a shell gives a program that the signal ended.
int reportInterrupt(const conversion::RunOutcome& outcome, int cause) {
    say(texts::describeFailure(outcome) + " by " + cli::interruptName(cause));
    say(texts::describeAppendedBeforeFailure(outcome));
    return cli::interruptedExitStatus(cause);
}

int reportConversion(const cli::Options& options, const app::ConversionReport& report, int interruptCause) {
    const conversion::RunOutcome& outcome = report.run;
    if (outcome.status == conversion::RunStatus::Interrupted) return reportInterrupt(outcome, interruptCause);
    if (!outcome.ok()) {
        say(texts::describeFailure(outcome));
        say(texts::describeAppendedBeforeFailure(outcome));
        return kExitRunFailed;
    }
    std::fflush(stderr);
    std::printf("%s\n", conversion::escapedText(texts::summaryLine(outcome)).c_str());
    printWarningsAfterSummary(options, outcome.findings);
    return kExitConverted;
}

// The request run with the progress line and, for --check, every warning
// as it is found (memory does not follow their number); a conversion is
// stopped between two records by SIGINT, SIGTERM or SIGHUP (Ctrl-C,
// Ctrl-Break or a closed console on Windows).
int runAndReport(const cli::Options& options, bool progressOnTerminal) {
    app::ConversionRequest request = requestFor(options);
    cli::ConsoleProgress progress(stderr, progressOnTerminal);
    request.progress = progress.forRun();
    const texts::WarningLines warnings(options.source);
    if (options.check && !options.quiet) {
        request.findingsStream = [&](const conversion::Finding& finding) {
            progress.clear();
            const std::string line = warnings.lineFor(finding) + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
        };
    }
    request.waitingForFolder = [&](const std::string& folder) {
        progress.clear();
        say(texts::waitingLine(folder));
        std::fflush(stderr);
    };
    // Lives as long as the process: the signal handlers set below use it
    // until the very end, the destructors at exit included.
    static conversion::Interruption& interruption = *new conversion::Interruption;
    if (!options.check) {
        cli::requestInterruptionOnSignals(interruption);
        request.interruption = &interruption;
    }
    const app::ConversionReport report = app::runRequest(request);
    progress.clear();
    if (report.refused) return refuse(texts::refusalLine(*report.refused));
    if (options.check) return reportCheck(options, report);
    return reportConversion(options, report, interruption.cause());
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

    return runAndReport(options, progressOnTerminal);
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
