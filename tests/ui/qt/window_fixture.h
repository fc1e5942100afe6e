#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "ui/qt/file_chooser.h"
#include "ui/qt/form_quendra.h"

namespace quendra::ui::testing {

// Answers every dialog with the next scripted answer (cancel when none is
// left) and keeps what it was asked.
class FakeChooser : public FileChooser {
public:
    std::vector<std::optional<std::string>> answers;
    std::vector<DialogRequest> requests;
    std::vector<QWidget*> owners;

    std::optional<std::string> choose(QWidget* owner, const DialogRequest& request) override {
        owners.push_back(owner);
        requests.push_back(request);
        if (answers.empty()) {
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

// The clock of the window's runs: the steady clock, which can hold the run
// at one of its readings (between two title lines) until the test lets it
// go on. The run reads it on its own thread.
class RunGate {
public:
    conversion::ProgressRate::Clock clock() {
        return [this] {
            std::unique_lock lock(mutex_);
            if (++reads_ == holdAt_) {
                held_ = true;
                changed_.wait(lock, [this] { return !held_; });
            }
            return std::chrono::steady_clock::now();
        };
    }
    void holdAtRead(int read) {
        const std::lock_guard lock(mutex_);
        reads_ = 0;
        holdAt_ = read;
    }
    bool held() {
        const std::lock_guard lock(mutex_);
        return held_;
    }
    void release() {
        const std::lock_guard lock(mutex_);
        holdAt_ = 0;
        held_ = false;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int reads_ = 0;
    int holdAt_ = 0;
    bool held_ = false;
};

// Long enough for any run of the tests; reached only when one never ends.
inline constexpr int kRunGiveUpMs = 60000;

inline std::string readFile(const QString& path) {
    std::ifstream file(path.toStdString(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void writeFile(const QString& path, const std::string& text) {
    std::ofstream file(path.toStdString(), std::ios::binary | std::ios::trunc);
    file << text;
}

// A window whose dialogs, browser, program directory and lock directory are
// the test's own.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(programDir.isValid());
        ASSERT_TRUE(lockDir.isValid());
        WindowServices services;
        services.chooser = chooser;
        services.openUrl = [this](const QUrl& url) {
            openedUrls.push_back(url);
            return browserWorks;
        };
        services.programDirectory = programDir.path();
        services.lockDirectory = lockDir.path();
        services.progressClock = gate.clock();
        window = std::make_unique<formQuendra>(services);
    }
    // A test that stopped early leaves no run held.
    void TearDown() override { gate.release(); }

    // Presses Convert and lets the window's event loop run until the run
    // has ended (at once for a press that only browses).
    void convertToEnd() {
        window->Command1_Click();
        waitForRunEnd();
    }
    void waitForRunEnd() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->running(); }, kRunGiveUpMs));
    }

    template <typename T>
    T* control(const char* name) const {
        auto* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* pathBox() const { return control<QLineEdit>("txtSource1"); }
    QLabel* label1() const { return control<QLabel>("Label1"); }
    QString regionFile(const char* name) const { return programDir.filePath(QString::fromLatin1(name)); }
    QString writeSource(const std::string& text) const {
        const QString path = sourceDir.filePath(QStringLiteral("codelist.inf"));
        writeFile(path, text);
        return path;
    }

    RunGate gate;
    std::shared_ptr<FakeChooser> chooser = std::make_shared<FakeChooser>();
    std::vector<QUrl> openedUrls;
    bool browserWorks = true;
    QTemporaryDir programDir;
    QTemporaryDir lockDir;
    QTemporaryDir sourceDir;
    std::unique_ptr<formQuendra> window;
};

}  // namespace quendra::ui::testing
