#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include "ui/win32/form_quendra.h"
#include "ui/win32/text_encoding.h"

namespace {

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
    if (!window.Form_Load()) {
        return 0;
    }
    if (const std::string path = fileArgument(); !path.empty()) {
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
