#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <QApplication>
#include <QTimer>

#include "ui/qt/form_quendra.h"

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
    std::string problem;  // bad usage when not empty
};

// The file to show in the path box, from the arguments that Qt left.
FileArgument fileArgument(int argc, char** argv) {
    FileArgument result;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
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
// user chose, or a Wayland display, is left to Qt.
std::string displayProblem() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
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
    if (const std::string problem = displayProblem(); !problem.empty()) {
        std::fprintf(stderr, "quendra: %s\n", problem.c_str());
        return 1;
    }
    // Qt takes its own options (-style, -platform ...) out of argv.
    QApplication app(argc, argv);
    const FileArgument file = fileArgument(argc, argv);
    if (!file.problem.empty()) {
        std::fprintf(stderr, "quendra: %s (see quendra --help)\n", file.problem.c_str());
        return 2;
    }
    QApplication::setWindowIcon(quendra::ui::programIcon());

    formQuendra window;
    if (!window.Form_Load()) {
        return 0;
    }
    if (file.path) {
        window.setSourcePath(*file.path);
    }
    window.show();
    quitLaterIfAsked(app);
    return app.exec();
}
