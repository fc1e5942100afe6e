#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "ui/win32/form_quendra.h"
#include "ui/win32/text_encoding.h"

namespace {

// A file was given while another copy runs.
constexpr int kExitAlreadyRunning = 3;

// The first argument of the command line, in UTF-8: a file handed over by
// "Open with" or typed after the program's name. Empty when there is none.
std::string fileArgument() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) {
        return {};
    }
    const std::string path = count > 1 ? quendra::win32::fromWide(arguments[1]) : std::string();
    LocalFree(arguments);
    return path;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    formQuendra window(instance);
    const std::string path = fileArgument();
    if (!window.Form_Load()) {
        // Another copy runs: this one ends. A file given to it reaches no
        // window; the status tells it (a window program has no console to
        // say it on, unless started from one).
        if (path.empty()) return 0;
        std::fprintf(stderr, "quendra: %s not opened: Quendra is already running (one copy at a time)\n", path.c_str());
        return kExitAlreadyRunning;
    }
    if (!path.empty()) {
        window.setSourcePath(path);
    }
    window.show();

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!window.handleDialogKeys(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
