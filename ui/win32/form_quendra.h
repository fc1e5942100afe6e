#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/run_outcome.h"
#include "ui/logic/key_store_operations.h"
#include "ui/logic/window_layout.h"
#include "ui/logic/window_logic.h"
#include "ui/logic/window_view.h"

// The program's only window, native Win32: the path box, the browse and
// convert buttons, the labels and the picture. The run and the browse rules
// are the shared window logic's; this class shows them with USER and GDI.
class formQuendra : public quendra::ui::KeyStoreOperations, private quendra::ui::WindowView {
public:
    explicit formQuendra(HINSTANCE instance);
    ~formQuendra() override;
    formQuendra(const formQuendra&) = delete;
    formQuendra& operator=(const formQuendra&) = delete;

    std::string SaveDialog(HWND Form1, const std::string& Filter, const std::string& Title, const std::string& InitDir,
                           const std::string& DefaultFilename);
    std::string OpenDialog(HWND Form1, const std::string& Filter, const std::string& Title, const std::string& InitDir,
                           const std::string& DefaultFilename);
    void btnBrowse_Click(std::int16_t Index);
    void Command1_Click();
    // The load step: false when another copy of the program already runs,
    // and the window must not be shown.
    bool Form_Load();
    void Label4_Click();
    // Puts a path handed over at start (UTF-8) into the path box; converts
    // nothing.
    void setSourcePath(const std::string& path) { logic_.setSourcePath(path); }

    // Shows the window with the focus in the path box.
    void show();
    HWND handle() const { return window_; }
    // For the message loop: tab, Enter and the default button.
    bool handleDialogKeys(MSG& message);

    const quendra::conversion::RunOutcome& lastOutcome() const { return logic_.lastOutcome(); }

private:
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

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void createWindow();
    void createControls();
    void orderForTabbing();
    void createToolTips();
    void loadPicture();
    void createControl(const quendra::ui::ControlLayout& layout);
    HWND control(std::string_view name) const;
    void onCommand(int id, int notification);
    int defaultButtonId() const;
    void keepFocusAcrossActivation(WORD state);
    LRESULT colourLabel(HDC dc, HWND label);
    void drawPicture(const DRAWITEMSTRUCT& item);
    void setToolTip(HWND control, const std::string& text);
    void runPostedTasks();

    HINSTANCE instance_;
    HWND window_ = nullptr;
    std::map<std::int16_t, HWND> btnBrowse_;
    std::map<std::int16_t, HWND> txtSource_;
    HWND Command1_ = nullptr;
    HWND Label1_ = nullptr;
    HWND Label2_ = nullptr;
    HWND Label3_ = nullptr;
    HWND Label4_ = nullptr;
    HWND Image1_ = nullptr;
    HWND toolTips_ = nullptr;
    HWND focusBeforeDeactivation_ = nullptr;
    // The control that had the focus when a run began; it gets it back after.
    HWND focusBeforeRun_ = nullptr;

    HFONT dialogFont_ = nullptr;
    HFONT creditFont_ = nullptr;
    HBITMAP picture_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    HANDLE instanceMutex_ = nullptr;

    // Tasks handed over by the run's thread, waiting for the window's, and
    // the window that wakes it for them (none once it is being destroyed).
    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    HWND postTarget_ = nullptr;

    quendra::ui::WindowLogic logic_{*this};
};
