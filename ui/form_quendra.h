#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QIcon>
#include <QString>
#include <QWidget>

#include "conversion/run_host.h"
#include "conversion/run_outcome.h"
#include "ui/file_chooser.h"

class QLabel;
class QLineEdit;
class QLockFile;
class QPushButton;
class QUrl;

namespace quendra::ui {

// What the window takes from its surroundings. Each empty member stands for
// the real thing: the desktop's file dialog, the desktop's browser, the
// executable's own directory and a folder private to the user for the
// single-instance lock.
struct WindowServices {
    std::shared_ptr<FileChooser> chooser;
    std::function<bool(const QUrl&)> openUrl;
    QString programDirectory;
    QString lockDirectory;
};

inline constexpr const char* kWindowCaption = "Convert [vell] to Tisko! (BETA)";
inline constexpr const char* kDescription = "This tool convert the [vell] Cheat Database into the Tisko! format.";
inline constexpr const char* kCreditToolTip = "https://wendral.example.org/";
inline constexpr const char* kCreditLink = "https://wendral.example.org/quendra/";
inline constexpr const char* kBrowseFilter = "[vell] Database (*.inf)|*.inf|All files (*.*)|*.*";
inline constexpr const char* kBrowseTitle = "Select the [vell] Database";
inline constexpr const char* kBrowseInitDir = "c:\\";
inline constexpr const char* kBrowseDefaultFilename = "codelist.inf";

// The lock file that tells a starting copy whether another one runs.
QString instanceLockPath(const QString& lockDirectory);

// The yellow diamond with the arrow, 32 x 32 and 16 x 16 pixels.
QIcon programIcon();

}  // namespace quendra::ui

// The program's only window: the path box, the browse and convert buttons,
// the labels and the picture. It hosts the conversion run.
class formQuendra : public QWidget, private quendra::conversion::RunHost {
    Q_OBJECT

public:
    explicit formQuendra(quendra::ui::WindowServices services = {}, QWidget* parent = nullptr);
    ~formQuendra() override;

    void SaveKey(const std::string& filename, const std::string& section, const std::string& KeyName,
                 const std::string& StrValue);
    std::string GetKey(const std::string& filename, const std::string& section, const std::string& KeyName,
                       const std::string& DefaultValue);
    std::string SaveDialog(QWidget* Form1, const std::string& Filter, const std::string& Title,
                           const std::string& InitDir, const std::string& DefaultFilename);
    std::string OpenDialog(QWidget* Form1, const std::string& Filter, const std::string& Title,
                           const std::string& InitDir, const std::string& DefaultFilename);
    void btnBrowse_Click(std::int16_t Index);
    void Command1_Click();
    // The load step: false when another copy of the program already runs,
    // and the window must not be shown.
    bool Form_Load();
    void Label4_Click();

    // How the last conversion run ended.
    const quendra::conversion::RunOutcome& lastOutcome() const { return lastOutcome_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FileExists(const std::string& path) const;

    // The run's host.
    std::string caption() const override;
    void setCaption(const std::string& text) override;
    void repaintCaption() override;
    std::string sourcePath() const override;
    void browseForSource() override;
    std::string programDirectory() const override;

    void createControls();
    std::string runDialog(quendra::dialogs::DialogKind kind, QWidget* Form1, const std::string& Filter,
                          const std::string& Title, const std::string& InitDir, const std::string& DefaultFilename);
    void showCaption();
    void paintCaption(const std::string& text);
    void showFailure(const quendra::conversion::RunOutcome& outcome);
    // Takes the last run's failure text and tool tip off the label.
    void clearOutcome();

    quendra::ui::WindowServices services_;
    std::unique_ptr<QLockFile> instanceLock_;

    std::map<std::int16_t, QPushButton*> btnBrowse_;
    std::map<std::int16_t, QLineEdit*> txtSource_;
    QPushButton* Command1_ = nullptr;
    QLabel* Label1_ = nullptr;
    QLabel* Label2_ = nullptr;
    QLabel* Label3_ = nullptr;
    QLabel* Label4_ = nullptr;
    QLabel* Image1_ = nullptr;

    // Label1's caption as the run sees it. While a run works it reaches the
    // label only at a limited rate, so that painting never slows the run.
    std::string caption_;
    bool running_ = false;
    std::chrono::steady_clock::time_point lastPaint_{};
    // The newest progress text that was skipped for the rate, if any: it is
    // painted before the run's end gives the label its caption back.
    std::string unpaintedProgress_;
    bool progressUnpainted_ = false;

    // A failure text stands in Label1 in place of caption_.
    bool failureShown_ = false;
    // Where the current run appends, for the tool tip after it.
    mutable std::string regionFolder_;

    quendra::conversion::RunOutcome lastOutcome_;
};
