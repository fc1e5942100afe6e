#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "conversion/progress_rate.h"
#include "conversion/run_outcome.h"
#include "ui/qt/file_chooser.h"
#include "ui/logic/browse_action.h"
#include "ui/logic/key_store_operations.h"
#include "ui/logic/window_layout.h"
#include "ui/logic/window_logic.h"
#include "ui/logic/window_view.h"

class QLabel;
class QLineEdit;
class QLockFile;
class QPushButton;
class QUrl;

namespace quendra::ui {

// What the window takes from its surroundings. Each empty member stands for
// the real thing: the desktop's file dialog, the desktop's browser, the
// executable's own directory, a folder private to the user for the
// single-instance lock and the steady clock, which a run's progress rate
// reads on the run's thread.
struct WindowServices {
    std::shared_ptr<FileChooser> chooser;
    std::function<bool(const QUrl&)> openUrl;
    QString programDirectory;
    QString lockDirectory;
    conversion::ProgressRate::Clock progressClock;
};

// The lock file that tells a starting copy whether another one runs.
QString instanceLockPath(const QString& lockDirectory);

// The yellow diamond with the arrow, 32 x 32 and 16 x 16 pixels.
QIcon programIcon();

}  // namespace quendra::ui

// The program's only window: the path box, the browse and convert buttons,
// the labels and the picture. The run and the browse rules are the shared
// window logic's; this class shows them with Qt.
class formQuendra : public QWidget, public quendra::ui::KeyStoreOperations, private quendra::ui::WindowView {
    Q_OBJECT

public:
    explicit formQuendra(quendra::ui::WindowServices services = {}, QWidget* parent = nullptr);
    ~formQuendra() override;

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

    // Puts a path handed over at start into the path box (in the local
    // 8-bit encoding, as the command line gives it); converts nothing.
    void setSourcePath(const std::string& path) { logic_.setSourcePath(path); }

    // From the press of Convert that starts a run until its ending is shown.
    bool running() const { return logic_.running(); }
    // How the last conversion run ended.
    const quendra::conversion::RunOutcome& lastOutcome() const { return logic_.lastOutcome(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the shared logic sees of the window.
    void setDescriptionText(const std::string& text) override;
    void setDescriptionToolTip(const std::string& text) override;
    void setFormBusy(bool busy) override;
    void postToWindowThread(std::function<void()> task) override;
    void closeWindow() override;
    bool hasPathBox(std::int16_t Index) const override;
    std::string pathBoxText(std::int16_t Index) const override;
    void setPathBoxText(std::int16_t Index, const std::string& text) override;
    std::string chooseSourceFile(const std::string& Filter, const std::string& Title, const std::string& InitDir,
                                 const std::string& DefaultFilename) override;
    std::string programDirectory() const override;

    void createControls();
    QWidget* createControl(const quendra::ui::ControlLayout& layout);
    template <typename Control>
    Control* control(std::string_view name) const {
        return findChild<Control*>(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                                   Qt::FindDirectChildrenOnly);
    }
    std::string runDialog(quendra::ui::DialogKind kind, QWidget* Form1, const std::string& Filter,
                          const std::string& Title, const std::string& InitDir, const std::string& DefaultFilename);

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
    // The control that had the focus when a run began: disabling the form
    // takes the focus away, and it comes back after the run.
    QPointer<QWidget> focusBeforeRun_;

    // Last: the run's thread, which it may hold, ends before the controls go.
    quendra::ui::WindowLogic logic_;
};
