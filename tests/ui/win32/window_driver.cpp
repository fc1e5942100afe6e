// Drives quendra.exe from outside, the way a user would, through window
// messages: run under the same Wine prefix as the window. One command per
// start; the exit code tells the outcome (0 done, 1 not so, 2 bad usage, 3 a
// dialog without a file-name field).
//
//   window_driver wait-window TITLE MS     a visible top-level window appears
//   window_driver count-windows TITLE      prints how many there are
//   window_driver wait-gone TITLE MS       no such window remains
//   window_driver set-text ID TEXT         text of a control of the window
//   window_driver get-text ID              prints it (UTF-8)
//   window_driver wait-text-prefix ID TEXT MS
//                                          the control's text starts with TEXT, read
//                                          without asking the window (it may be busy)
//   window_driver is-enabled ID            prints 1 when the control takes input, else 0;
//                                          asks the system, not the window (it may be busy)
//   window_driver responds MS              the window's thread answers a message within MS
//                                          (the system greys out one that does not for 5 s)
//   window_driver screen-centre ID         prints the control's centre on the screen: X Y,
//                                          where a pointer moved by xdotool clicks it
//   window_driver layout                   prints the client size, the window's styles
//                                          and each control's box
//   window_driver file-icons PATH          prints how many icons a program file has
//   window_driver get-tooltip ID           prints the tool tip of a control (UTF-8)
//   window_driver focus-order N            prints the focused control's ID, then
//                                          after each of N presses of Tab
//   window_driver press-enter ID           Enter in that control
//   window_driver press-escape ID          Escape in that control
//   window_driver click ID                 BM_CLICK on a button
//   window_driver click-label ID           a left click on a label
//   window_driver choose-file TITLE PATH   types PATH into the file dialog and presses Open
//   window_driver cancel-dialog TITLE      presses Cancel in the file dialog
//   window_driver close                    closes the window
//   window_driver hold-folder-lock DIR HELD RELEASE
//                                          takes the lock every Quendra run takes on
//                                          its region folder DIR, creates the file HELD,
//                                          and lets the lock go once RELEASE exists
//   window_driver hold-append-lock FILE HELD RELEASE
//                                          holds FILE open for writing, shared with other
//                                          writers, and takes the lock each Quendra append
//                                          to such a file takes, so that a run's next
//                                          record to FILE waits; creates HELD and lets the
//                                          lock and the file go once RELEASE exists

#include <windows.h>

#include <commctrl.h>

#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/folder_lock.h"

namespace {

constexpr wchar_t kWindowCaption[] = L"Convert [vell] to Tisko! (BETA)";
constexpr int kFileNameEdit = 0x480;   // edt1, the file-name field of the common dialogs
constexpr int kFileNameCombo = 0x47c;  // cmb13, its combo box form

std::wstring wide(const char* utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), length);
    text.resize(text.size() - 1);
    return text;
}

std::string utf8(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), length, nullptr, nullptr);
    bytes.resize(bytes.size() - 1);
    return bytes;
}

std::vector<HWND> visibleWindowsTitled(const std::wstring& title) {
    struct Search {
        std::wstring title;
        std::vector<HWND> found;
    } search{title, {}};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(context);
            wchar_t text[256] = {};
            GetWindowTextW(window, text, 256);
            if (IsWindowVisible(window) && s.title == text) {
                s.found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND waitForWindow(const std::wstring& title, int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        const auto found = visibleWindowsTitled(title);
        if (!found.empty()) {
            return found.front();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return nullptr;
}

HWND mainWindow() {
    return waitForWindow(kWindowCaption, 5000);
}

HWND control(const char* id) {
    HWND window = mainWindow();
    return window == nullptr ? nullptr : GetDlgItem(window, std::atoi(id));
}

std::wstring textOf(HWND window) {
    std::vector<wchar_t> buffer(static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) + 1);
    SendMessageW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    return buffer.data();
}

// The control that has the keyboard focus in the window's thread.
HWND focusedControl(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

HWND toolTipsOf(HWND window) {
    struct Search {
        HWND found = nullptr;
    } search;
    EnumThreadWindows(
        GetWindowThreadProcessId(window, nullptr),
        [](HWND candidate, LPARAM context) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(candidate, name, 64);
            if (lstrcmpiW(name, TOOLTIPS_CLASSW) == 0) {
                reinterpret_cast<Search*>(context)->found = candidate;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Asks the window's tool tip control for a tool's text. The request and the
// answer live in the window's own process, where the control can reach them.
bool readToolTip(HWND window, HWND tool, std::wstring& text) {
    HWND toolTips = toolTipsOf(window);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (toolTips == nullptr || process == nullptr) {
        return false;
    }
    constexpr std::size_t kChars = 1024;
    auto* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, sizeof(TTTOOLINFOW) + kChars * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE));
    bool ok = remote != nullptr;
    if (ok) {
        TTTOOLINFOW info{};
        info.cbSize = TTTOOLINFOW_V2_SIZE;
        info.hwnd = window;
        info.uId = reinterpret_cast<UINT_PTR>(tool);
        info.lpszText = reinterpret_cast<wchar_t*>(remote + sizeof info);
        const wchar_t empty = L'\0';
        ok = WriteProcessMemory(process, remote, &info, sizeof info, nullptr) &&
             WriteProcessMemory(process, remote + sizeof info, &empty, sizeof empty, nullptr);
        SendMessageW(toolTips, TTM_GETTEXTW, kChars, reinterpret_cast<LPARAM>(remote));
        std::vector<wchar_t> buffer(kChars + 1, L'\0');
        ok = ok && ReadProcessMemory(process, remote + sizeof info, buffer.data(), kChars * sizeof(wchar_t), nullptr);
        text = buffer.data();
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return ok;
}

void postKey(HWND target, WPARAM key) {
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

HWND firstEditUnder(HWND parent) {
    HWND found = nullptr;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM context) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(child, name, 16);
            if (lstrcmpiW(name, L"Edit") == 0) {
                *reinterpret_cast<HWND*>(context) = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The file-name field of an open-file dialog: an edit box of its own, or
// the edit box inside the file-name combo box (of either combo kind).
HWND fileNameField(HWND dialog) {
    HWND field = GetDlgItem(dialog, kFileNameEdit);
    if (field == nullptr) {
        HWND combo = GetDlgItem(dialog, kFileNameCombo);
        field = combo == nullptr ? nullptr : firstEditUnder(combo);
    }
    return field;
}

using Args = std::vector<std::string>;

int waitWindow(const Args& args) {
    return waitForWindow(wide(args[1].c_str()), std::atoi(args[2].c_str())) != nullptr ? 0 : 1;
}

int countWindows(const Args& args) {
    std::printf("%zu\n", visibleWindowsTitled(wide(args[1].c_str())).size());
    return 0;
}

int waitGone(const Args& args) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(args[2].c_str()));
    while (!visibleWindowsTitled(wide(args[1].c_str())).empty()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

int setText(const Args& args) {
    HWND target = control(args[1].c_str());
    return target != nullptr &&
                   SendMessageW(target, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide(args[2].c_str()).c_str()))
               ? 0
               : 1;
}

int getText(const Args& args) {
    HWND target = control(args[1].c_str());
    if (target == nullptr) {
        return 1;
    }
    std::printf("%s\n", utf8(textOf(target)).c_str());
    return 0;
}

int waitTextPrefix(const Args& args) {
    HWND target = control(args[1].c_str());
    const std::wstring prefix = wide(args[2].c_str());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(args[3].c_str()));
    while (target != nullptr && std::chrono::steady_clock::now() < deadline) {
        wchar_t text[256] = {};
        GetWindowTextW(target, text, 256);  // from the system's copy: no message to the busy window
        if (std::wstring(text).rfind(prefix, 0) == 0) {
            std::printf("%s\n", utf8(text).c_str());
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 1;
}

int isEnabled(const Args& args) {
    HWND target = control(args[1].c_str());
    if (target == nullptr) {
        return 1;
    }
    std::printf("%d\n", IsWindowEnabled(target) ? 1 : 0);
    return 0;
}

int responds(const Args& args) {
    HWND window = mainWindow();
    DWORD_PTR result = 0;
    return window != nullptr && SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                                    static_cast<UINT>(std::atoi(args[1].c_str())), &result) != 0
               ? 0
               : 1;
}

int screenCentre(const Args& args) {
    HWND target = control(args[1].c_str());
    RECT box{};
    if (target == nullptr || !GetWindowRect(target, &box)) {
        return 1;
    }
    std::printf("%ld %ld\n", (box.left + box.right) / 2, (box.top + box.bottom) / 2);
    return 0;
}

int layout(const Args&) {
    HWND window = mainWindow();
    if (window == nullptr) {
        return 1;
    }
    RECT client{};
    GetClientRect(window, &client);
    const auto style = static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto exStyle = static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    std::printf("client %ld %ld\n", client.right, client.bottom);
    std::printf("resizable %d minimize %d maximize %d closebox %d toolwindow %d\n", (style & WS_THICKFRAME) != 0,
                (style & WS_MINIMIZEBOX) != 0, (style & WS_MAXIMIZEBOX) != 0, (style & WS_SYSMENU) != 0,
                (exStyle & WS_EX_TOOLWINDOW) != 0);
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT box{};
        GetWindowRect(child, &box);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&box), 2);
        std::printf("control %d %ld %ld %ld %ld\n", GetDlgCtrlID(child), box.left, box.top, box.right - box.left,
                    box.bottom - box.top);
    }
    return 0;
}

int fileIcons(const Args& args) {
    std::printf("%u\n", ExtractIconExW(wide(args[1].c_str()).c_str(), -1, nullptr, nullptr, 0));
    return 0;
}

int getToolTip(const Args& args) {
    HWND target = control(args[1].c_str());
    std::wstring text;
    if (target == nullptr || !readToolTip(mainWindow(), target, text)) {
        return 1;
    }
    std::printf("%s\n", utf8(text).c_str());
    return 0;
}

int focusOrder(const Args& args) {
    HWND window = mainWindow();
    if (window == nullptr) {
        return 1;
    }
    SetForegroundWindow(window);
    for (int press = 0;; ++press) {
        HWND focused = focusedControl(window);
        std::printf("%d\n", focused == nullptr ? 0 : GetDlgCtrlID(focused));
        if (press == std::atoi(args[1].c_str()) || focused == nullptr) {
            return 0;
        }
        postKey(focused, VK_TAB);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

int pressKey(const char* id, WPARAM key) {
    HWND target = control(id);
    if (target == nullptr) {
        return 1;
    }
    SetForegroundWindow(mainWindow());
    postKey(target, key);
    return 0;
}

int pressEnter(const Args& args) {
    return pressKey(args[1].c_str(), VK_RETURN);
}

int pressEscape(const Args& args) {
    return pressKey(args[1].c_str(), VK_ESCAPE);
}

int click(const Args& args) {
    HWND target = control(args[1].c_str());
    // Posted: the click may open a modal dialog that does not return.
    return target != nullptr && PostMessageW(target, BM_CLICK, 0, 0) ? 0 : 1;
}

int clickLabel(const Args& args) {
    HWND target = control(args[1].c_str());
    return target != nullptr && PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2)) &&
                   PostMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(2, 2))
               ? 0
               : 1;
}

HWND fileDialog(const std::string& title) {
    return waitForWindow(wide(title.c_str()), 20000);
}

int chooseFile(const Args& args) {
    HWND dialog = fileDialog(args[1]);
    if (dialog == nullptr) {
        return 1;
    }
    HWND field = nullptr;
    for (int attempt = 0; attempt < 100 && field == nullptr; ++attempt) {
        field = fileNameField(dialog);
        if (field == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (field == nullptr) {
        std::fprintf(stderr, "window_driver: the dialog has no file-name field\n");
        return 3;
    }
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide(args[2].c_str()).c_str()));
    return PostMessageW(dialog, WM_COMMAND, IDOK, 0) ? 0 : 1;
}

int cancelDialog(const Args& args) {
    HWND dialog = fileDialog(args[1]);
    return dialog != nullptr && PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0) ? 0 : 1;
}

int closeWindow(const Args&) {
    HWND window = mainWindow();
    return window != nullptr && PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
}

void waitForFile(const char* path) {
    while (GetFileAttributesW(wide(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// As another Quendra run in the folder would: the window's run waits meanwhile.
int holdFolderLock(const Args& args) {
    using quendra::platform::FolderLock;
    auto taken = FolderLock::tryTake(args[1], FolderLock::Kind::Exclusive);
    if (!taken || !taken.value() || !taken.value()->held()) return 1;
    if (FILE* held = _wfopen(wide(args[2].c_str()).c_str(), L"w")) std::fclose(held);
    waitForFile(args[3].c_str());
    return 0;
}

// As another program appending to the file would, while it writes: the
// lock on the last byte a file could have, which a Quendra append to a
// shared file waits for.
int holdAppendLock(const Args& args) {
    const HANDLE file = CreateFileW(wide(args[1].c_str()).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    OVERLAPPED place{};
    place.Offset = 0xFFFFFFFE;
    place.OffsetHigh = 0x7FFFFFFF;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
        CloseHandle(file);
        return 1;
    }
    if (FILE* held = _wfopen(wide(args[2].c_str()).c_str(), L"w")) std::fclose(held);
    waitForFile(args[3].c_str());
    UnlockFileEx(file, 0, 1, 0, &place);
    CloseHandle(file);
    return 0;
}

// Each command with the number of arguments it takes after its name.
struct Command {
    std::string_view name;
    std::size_t arguments;
    int (*handler)(const Args& args);
};

constexpr Command kCommands[] = {
    {"wait-window", 2, &waitWindow},
    {"count-windows", 1, &countWindows},
    {"wait-gone", 2, &waitGone},
    {"set-text", 2, &setText},
    {"get-text", 1, &getText},
    {"wait-text-prefix", 3, &waitTextPrefix},
    {"is-enabled", 1, &isEnabled},
    {"responds", 1, &responds},
    {"screen-centre", 1, &screenCentre},
    {"layout", 0, &layout},
    {"file-icons", 1, &fileIcons},
    {"get-tooltip", 1, &getToolTip},
    {"focus-order", 1, &focusOrder},
    {"press-enter", 1, &pressEnter},
    {"press-escape", 1, &pressEscape},
    {"click", 1, &click},
    {"click-label", 1, &clickLabel},
    {"choose-file", 2, &chooseFile},
    {"cancel-dialog", 1, &cancelDialog},
    {"close", 0, &closeWindow},
    {"hold-folder-lock", 3, &holdFolderLock},
    {"hold-append-lock", 3, &holdAppendLock},
};

int run(const Args& args) {
    const auto& command = args.at(0);
    for (const Command& entry : kCommands) {
        if (entry.name == command && entry.arguments == args.size() - 1) {
            return entry.handler(args);
        }
    }
    std::fprintf(stderr, "window_driver: unknown command or wrong arguments: %s\n", command.c_str());
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(utf8(argv[i]));
    }
    if (args.empty()) {
        std::fprintf(stderr, "usage: window_driver COMMAND [ARGS]\n");
        return 2;
    }
    return run(args);
}
