/*
 * Runs the native window of the converter. The constructor loads fonts, icons and the picture,
 * then builds the window, its controls, tab order and tool tips, and the destructor releases them
 * with the single-instance mutex. Messages reach the object through the static windowProc and then
 * handleMessage, which turns clicks into the VB-style handlers that forward to the shared logic_.
 * Tasks from the run's thread arrive as kRunPostedTasks, and postedMutex_ guards postTarget_ while
 * WM_DESTROY clears it.
 */
#include "ui/win32/form_quendra.h"

#include <commctrl.h>
#include <shellapi.h>

#include <string_view>
#include <vector>

#include "platform/file.h"
#include "ui/logic/window_layout.h"
#include "ui/logic/window_logic.h"
#include "ui/win32/dialog_record.h"
#include "ui/win32/form_parts.h"
#include "ui/win32/resource_ids.h"
#include "ui/win32/text_encoding.h"

namespace {

namespace ui = quendra::ui;
using namespace quendra::win32::form;
using quendra::win32::fromWide;
using quendra::win32::toWide;

}  // namespace

formQuendra::formQuendra(HINSTANCE instance)
    : instance_(instance),
      dialogFont_(makeFont(ui::kDialogFont)),
      creditFont_(makeFont(ui::kCreditFont)),
      bigIcon_(loadIcon(instance, 32)),
      smallIcon_(loadIcon(instance, 16)) {
    loadPicture();
    createWindow();
    createControls();
    orderForTabbing();
    createToolTips();
}

formQuendra::~formQuendra() {
    // WM_DESTROY sets window_ to null, so a window the user already closed is not destroyed again.
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    // GDI objects that failed to load are null and skipped.
    for (HGDIOBJ object :
         {static_cast<HGDIOBJ>(dialogFont_), static_cast<HGDIOBJ>(creditFont_), static_cast<HGDIOBJ>(picture_)}) {
        if (object != nullptr) {
            DeleteObject(object);
        }
    }
    for (HICON icon : {bigIcon_, smallIcon_}) {
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
    }
    if (instanceMutex_ != nullptr) {
        CloseHandle(instanceMutex_);
    }
}

// ---- public operations ----------------------------------------------------------

std::string formQuendra::SaveDialog(HWND Form1, const std::string& Filter, const std::string& Title,
                                    const std::string& InitDir, const std::string& DefaultFilename) {
    // The record lives only for this call; the answer is the chosen path in UTF-8, or empty text
    // on cancel.
    return quendra::win32::DialogRecord(quendra::ui::DialogKind::Save, Form1, instance_, Filter, Title, InitDir,
                                        DefaultFilename)
        .show();
}

std::string formQuendra::OpenDialog(HWND Form1, const std::string& Filter, const std::string& Title,
                                    const std::string& InitDir, const std::string& DefaultFilename) {
    return quendra::win32::DialogRecord(quendra::ui::DialogKind::Open, Form1, instance_, Filter, Title, InitDir,
                                        DefaultFilename)
        .show();
}

void formQuendra::btnBrowse_Click(std::int16_t Index) {
    logic_.browse(Index);
}

void formQuendra::Command1_Click() {
    logic_.convert();
}

bool formQuendra::Form_Load() {
    // Clearing the last error first makes GetLastError answer for this CreateMutexW: an existing
    // named mutex still yields a handle but sets ERROR_ALREADY_EXISTS, so false means another copy
    // holds it. The handle stays open until the destructor.
    SetLastError(ERROR_SUCCESS);
    instanceMutex_ = CreateMutexW(nullptr, FALSE, kInstanceMutex);
    // Without a mutex the question cannot be answered: the window shows.
    return instanceMutex_ == nullptr || GetLastError() != ERROR_ALREADY_EXISTS;
}

void formQuendra::Label4_Click() {
    ShellExecuteA(nullptr, nullptr, ui::kCreditLink, nullptr, "C:\\", SW_SHOWNORMAL);
}

// ---- messages ------------------------------------------------------------------------

LRESULT CALLBACK formQuendra::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the creation parameter, which is stored in GWLP_USERDATA; messages that
    // arrive before it find no pointer and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<formQuendra*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<formQuendra*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self != nullptr ? self->handleMessage(message, wParam, lParam)
                           : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT formQuendra::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            onCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case DM_GETDEFID:
            // The default button's number goes in the low word, and DC_HASDEFID in the high word
            // says there is one.
            return MAKELRESULT(defaultButtonId(), DC_HASDEFID);
        case WM_ACTIVATE:
            keepFocusAcrossActivation(LOWORD(wParam));
            return 0;
        case WM_CTLCOLORSTATIC:
            return colourLabel(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_DRAWITEM:
            if (wParam == kImage1) {
                drawPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
                return TRUE;
            }
            break;
        case WM_SETCURSOR:
            // Only Label4_ gets the hand cursor; other controls fall through to the default
            // handling.
            if (reinterpret_cast<HWND>(wParam) == Label4_) {
                SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
                return TRUE;
            }
            break;
        case kRunPostedTasks:
            runPostedTasks();
            return 0;
        // During a run the window stays until the run has stopped between
        // two records; the shared logic then closes it again.
        case WM_CLOSE:
            if (logic_.mayClose()) DestroyWindow(window_);
            return 0;
        case WM_DESTROY: {
            // postedMutex_ is held while postTarget_ is cleared, so code taking the same lock sees
            // either the target or null; PostQuitMessage then ends the message loop.
            const std::lock_guard lock(postedMutex_);
            postTarget_ = nullptr;
            window_ = nullptr;
            PostQuitMessage(0);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// Enter presses the button that has the focus, and the default button from
// anywhere else.
int formQuendra::defaultButtonId() const {
    // Finds the layout name of the focused control, which stays empty when the focus is outside
    // the layout's controls; controlId then turns the chosen button's name into its number, 0 for
    // none.
    HWND focused = GetFocus();
    std::string_view focusedName;
    for (const ui::ControlLayout& layout : ui::windowControls()) {
        if (focused != nullptr && control(layout.name) == focused) {
            focusedName = layout.name;
        }
    }
    return controlId(ui::buttonForEnter(focusedName));
}

// A plain window forgets its focused control when it is deactivated; the
// control gets the focus back when the window is active again.
void formQuendra::keepFocusAcrossActivation(WORD state) {
    // Only a child of this window is remembered; on activation txtSource_[ui::kOnlyMember] is used
    // when nothing was remembered.
    if (state == WA_INACTIVE) {
        HWND focused = GetFocus();
        if (focused != nullptr && IsChild(window_, focused)) {
            focusBeforeDeactivation_ = focused;
        }
    } else {
        HWND focus = focusBeforeDeactivation_ != nullptr ? focusBeforeDeactivation_ : txtSource_[ui::kOnlyMember];
        // During a run the controls are off: the window itself has the focus.
        SetFocus(IsWindowEnabled(focus) ? focus : window_);
    }
}

// Escape (IDCANCEL) has no button to press: it does nothing.
void formQuendra::onCommand(int id, int notification) {
    // Only BN_CLICKED for the two buttons and STN_CLICKED for Label4 act; every other command is
    // ignored.
    if (id == kCommand1 && notification == BN_CLICKED) {
        Command1_Click();
    } else if (id == kBtnBrowse1 && notification == BN_CLICKED) {
        btnBrowse_Click(ui::kOnlyMember);
    } else if (id == kLabel4 && notification == STN_CLICKED) {
        Label4_Click();
    }
}
