// Times one conversion through the window, offscreen: the source goes into
// the path box and the convert button's handler starts the run, whose
// progress the window's event loop paints as it does for a user.
//
// Usage: window_bench SOURCE OUT_DIR
// Prints the seconds from Command1_Click until the run's ending was shown
// and the records written; the region files are appended in OUT_DIR.

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "texts/run_texts.h"
#include "ui/qt/form_quendra.h"

namespace {

// A dialog would mean the source was not found: the benchmark must not wait.
class NoDialog : public quendra::ui::FileChooser {
public:
    std::optional<std::string> choose(QWidget*, const quendra::ui::DialogRequest&) override {
        std::fputs("window_bench: the source was not usable, the window browsed\n", stderr);
        return std::nullopt;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: window_bench SOURCE OUT_DIR\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir lockDir;

    quendra::ui::WindowServices services;
    services.chooser = std::make_shared<NoDialog>();
    services.programDirectory = QString::fromLocal8Bit(argv[2]);
    services.lockDirectory = lockDir.path();
    formQuendra window(services);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fputs("window_bench: the window did not show\n", stderr);
        return 1;
    }
    window.findChild<QLineEdit*>(QStringLiteral("txtSource1"))->setText(QString::fromLocal8Bit(argv[1]));

    const auto started = std::chrono::steady_clock::now();
    window.Command1_Click();
    while (window.running()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;

    const auto& outcome = window.lastOutcome();
    if (outcome.status != quendra::conversion::RunStatus::Converted) {
        std::fprintf(stderr, "window_bench: the run did not convert: %s\n",
                     quendra::texts::describeFailure(outcome).c_str());
        return 1;
    }
    std::printf("%.3f seconds, %lld records\n", elapsed.count(), static_cast<long long>(outcome.counts.totalRecords()));
    return 0;
}
