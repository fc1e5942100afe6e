#include <xcb/xcb.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <QApplication>
#include <QTimer>

#include "platform/file.h"
#include "ui/qt/form_quendra.h"
#include "ui/qt/lock_directory.h"

namespace {

constexpr const char* kUsage =
    "Usage: quendra [FILE]\n"
    "Shows the window that converts a [vell] cheat database (codelist.inf) into\n"
    "the Tisko! region files pale.dat, jap.dat and us.dat. FILE, when given,\n"
    "stands in the path box; the run starts when Convert >> is pressed.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Without a display, use quendra-convert.\n";

// A FILE was given while another copy runs.
constexpr int kExitAlreadyRunning = 3;

// Whether the arguments ask for the help or the version: answered before
// anything needs a display.
enum class Question { None, Help, Version };

Question questionIn(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            break;
        }
        if (argument == "-h" || argument == "--help") {
            return Question::Help;
        }
        if (argument == "--version") {
            return Question::Version;
        }
    }
    return Question::None;
}

struct FileArgument {
    std::optional<std::string> path;
    std::string problem;          // bad usage when not empty
    bool platformChosen = false;  // Qt's -platform option was given
};

// Qt's own options, which QApplication takes out of the arguments: those
// that take a value (as the next argument), and those that do not. Either
// may be written with one dash or two.
constexpr std::string_view kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "session", "style", "stylesheet", "display", "geometry", "title", "name",
    "visual", "fontengine"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// How many arguments from argv[i] on are one of Qt's options: 0 when it is none.
int qtOptionLength(int argc, char** argv, int i) {
    std::string_view name = argv[i];
    name.remove_prefix(name.starts_with("--") ? 2 : 1);
    for (const std::string_view flag : kQtFlags) {
        if (name == flag) return 1;
    }
    for (const std::string_view withValue : kQtOptionsWithValue) {
        if (name == withValue) return i + 1 < argc ? 2 : 1;
    }
    return 0;
}

// The file to show in the path box, judged before any display is needed:
// Qt's own options are passed over, any other option is bad usage.
FileArgument fileArgument(int argc, char** argv) {
    FileArgument result;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-' && qtOptionLength(argc, argv, i) > 0) {
            result.platformChosen = result.platformChosen || argument == "-platform" || argument == "--platform";
            i += qtOptionLength(argc, argv, i) - 1;
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            return {std::nullopt, "unknown option " + std::string(argument)};
        } else if (result.path) {
            return {std::nullopt, "more than one file given"};
        } else {
            result.path = std::string(argument);
        }
    }
    return result;
}

// Whether the X server that DISPLAY names takes a connection.
bool xDisplayReachable() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

// Qt aborts when it finds no display or cannot reach the one named; say so
// in one line instead. Empty text when the window may start. A platform the
// user chose (QT_QPA_PLATFORM, -platform), or a Wayland display, is left to Qt.
std::string displayProblem(bool platformChosen) {
    if (platformChosen || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return {};
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    }
    if (!xDisplayReachable()) {
        return "cannot open display " + qEnvironmentVariable("DISPLAY").toStdString();
    }
    return {};
}

// Qt warns on every start where XDG_RUNTIME_DIR names no folder private to
// the user (under su or ssh it is often not set). The lock's folder is such
// a folder; when it has exactly the permissions Qt asks of a runtime
// directory, it stands in.
void provideRuntimeDirectory(const std::string& lockDirectory) {
    const auto runtime = quendra::platform::environmentValue("XDG_RUNTIME_DIR");
    if (runtime && quendra::ui::isPrivateDirectory(*runtime, ::getuid())) return;
    struct stat info {};
    if (lockDirectory.empty() || ::stat(lockDirectory.c_str(), &info) != 0 || (info.st_mode & 07777) != 0700) return;
    ::setenv("XDG_RUNTIME_DIR", lockDirectory.c_str(), 1);
}

// Lets the tests keep a copy running for a known time.
void quitLaterIfAsked(QApplication& app) {
    bool ok = false;
    const int milliseconds = qEnvironmentVariableIntValue("QUENDRA_QUIT_AFTER_MS", &ok);
    if (ok && milliseconds >= 0) {
        QTimer::singleShot(milliseconds, &app, &QCoreApplication::quit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A region file that reaches the file-size limit is a failed write, not a crash.
    std::signal(SIGXFSZ, SIG_IGN);
    switch (questionIn(argc, argv)) {
        case Question::Help:
            std::fputs(kUsage, stdout);
            return 0;
        case Question::Version:
            std::printf("quendra %s\n", QUENDRA_VERSION);
            return 0;
        case Question::None:
            break;
    }
    const FileArgument file = fileArgument(argc, argv);
    if (!file.problem.empty()) {
        std::fprintf(stderr, "quendra: %s (see quendra --help)\n", file.problem.c_str());
        return 2;
    }
    if (const std::string problem = displayProblem(file.platformChosen); !problem.empty()) {
        std::fprintf(stderr, "quendra: %s\n", problem.c_str());
        return 1;
    }
    const std::string lockDirectory = quendra::ui::lockDirectoryFor(quendra::ui::currentLockPlaces());
    provideRuntimeDirectory(lockDirectory);
    // Qt takes its own options (-style, -platform ...) out of argv.
    QApplication app(argc, argv);
    QApplication::setWindowIcon(quendra::ui::programIcon());

    quendra::ui::WindowServices services;
    services.lockDirectory = QString::fromStdString(lockDirectory);
    formQuendra window(services);
    if (!window.Form_Load()) {
        // Another copy runs: this one ends, as the single-instance rule
        // wants. A file given to it reaches no window, which is said.
        if (!file.path) return 0;
        std::fprintf(stderr, "quendra: %s not opened: Quendra is already running (one copy at a time)\n",
                     file.path->c_str());
        return kExitAlreadyRunning;
    }
    if (file.path) {
        window.setSourcePath(*file.path);
    }
    window.show();
    quitLaterIfAsked(app);
    return app.exec();
}
