#pragma once

// What the parts of the native window share: the controls' numbers, the
// message that wakes the window for the run's tasks, and small helpers.
// Private to ui/win32.

#include <windows.h>

#include <string>
#include <string_view>

#include "ui/logic/window_layout.h"

namespace quendra::win32::form {

inline constexpr wchar_t kWindowClass[] = L"formQuendra";
// Named in the session's namespace: one copy per signed-in user.
inline constexpr wchar_t kInstanceMutex[] = L"Local\\Quendra.formQuendra";
inline constexpr int kToolTipWidth = 400;
// Wakes the window's thread for the tasks that the run's thread handed over.
inline constexpr UINT kRunPostedTasks = WM_APP + 1;

// The controls' numbers, by which the messages (and the tests' driver) tell
// them apart.
enum ControlId : int {
    kTxtSource1 = 101,
    kBtnBrowse1 = 102,
    kCommand1 = 103,
    kLabel1 = 111,
    kLabel2 = 112,
    kLabel3 = 113,
    kLabel4 = 114,
    kImage1 = 120,
};

// The number of the control of that name in the layout; 0 for none.
int controlId(std::string_view name);

// The layout's font; where its first face is missing, the font mapper
// picks its stand-in.
HFONT makeFont(const quendra::ui::LayoutFont& font);
HICON loadIcon(HINSTANCE instance, int size);

inline std::wstring windowText(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace quendra::win32::form
