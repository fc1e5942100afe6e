#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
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
        window = std::make_unique<formQuendra>(services);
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

    std::shared_ptr<FakeChooser> chooser = std::make_shared<FakeChooser>();
    std::vector<QUrl> openedUrls;
    bool browserWorks = true;
    QTemporaryDir programDir;
    QTemporaryDir lockDir;
    QTemporaryDir sourceDir;
    std::unique_ptr<formQuendra> window;
};

}  // namespace quendra::ui::testing
