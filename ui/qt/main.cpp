#include <csignal>
#include <cstdio>

#include <QApplication>
#include <QTimer>

#include "ui/qt/form_quendra.h"

namespace {

// Qt aborts when it finds no display; say so in one line instead.
bool displayMissing() {
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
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
    if (displayMissing()) {
        std::fputs("quendra: no display (DISPLAY and WAYLAND_DISPLAY are not set)\n", stderr);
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
