#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <string>

#include <QApplication>
#include <QTimer>

#include "ui/qt/form_quendra.h"

namespace {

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
    if (const std::string problem = displayProblem(); !problem.empty()) {
        std::fprintf(stderr, "quendra: %s\n", problem.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setWindowIcon(quendra::ui::programIcon());

    formQuendra window;
    if (!window.Form_Load()) {
        return 0;
    }
    window.show();
    quitLaterIfAsked(app);
    return app.exec();
}
