#include "ui/win32/form_quendra.h"

#include <commctrl.h>
#include <shellapi.h>

#include <string_view>
#include <vector>

#include "platform/file.h"
#include "ui/logic/window_layout.h"
#include "ui/logic/window_logic.h"
#include "ui/win32/dialog_record.h"
#include "ui/win32/resource_ids.h"
#include "ui/win32/text_encoding.h"

namespace {

namespace ui = quendra::ui;
using quendra::win32::fromWide;
using quendra::win32::toWide;

constexpr wchar_t kWindowClass[] = L"formQuendra";
// Named in the session's namespace: one copy per signed-in user.
constexpr wchar_t kInstanceMutex[] = L"Local\\Quendra.formQuendra";
constexpr int kToolTipWidth = 400;
// Wakes the window's thread for the tasks that the run's thread handed over.
constexpr UINT kRunPostedTasks = WM_APP + 1;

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

struct ControlNumber {
    std::string_view name;
    ControlId id;
};

constexpr ControlNumber kControlNumbers[] = {
    {"txtSource1", kTxtSource1}, {"btnBrowse1", kBtnBrowse1}, {"Command1", kCommand1}, {"Label1", kLabel1},
    {"Label2", kLabel2},         {"Label3", kLabel3},         {"Label4", kLabel4},     {"Image1", kImage1},
};

int controlId(std::string_view name) {
    for (const ControlNumber& control : kControlNumbers) {
        if (control.name == name) {
            return control.id;
        }
    }
    return 0;
}

constexpr DWORD kLabelStyle = SS_LEFT | SS_NOPREFIX;

// The window class, the style and the extended style of each kind of control.
struct ControlClass {
    const wchar_t* windowClass;
    DWORD style;
    DWORD exStyle;
};

ControlClass controlClass(ui::ControlKind kind) {
    switch (kind) {
        case ui::ControlKind::PathBox:
            return {L"EDIT", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
        case ui::ControlKind::Button:
            return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0};
        case ui::ControlKind::DefaultButton:
            return {L"BUTTON", WS_TABSTOP | BS_DEFPUSHBUTTON, 0};
        case ui::ControlKind::Label:
            return {L"STATIC", kLabelStyle, 0};
        // The description wraps onto two lines by itself; SS_NOTIFY lets a
        // tool tip see the mouse, and the credit link its click.
        case ui::ControlKind::Description:
        case ui::ControlKind::CreditLink:
            return {L"STATIC", kLabelStyle | SS_NOTIFY, 0};
        case ui::ControlKind::Picture:
            return {L"STATIC", SS_OWNERDRAW, 0};
    }
    return {L"STATIC", kLabelStyle, 0};
}

// Point sizes as the font mapper wants them: negative character heights in
// pixels of the screen.
int pixelHeight(int hundredthsOfAPoint) {
    HDC screen = GetDC(nullptr);
    const int dotsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return -MulDiv(hundredthsOfAPoint, dotsPerInch, 7200);
}

// The font's first face; where it is missing, the font mapper picks its
// stand-in.
HFONT makeFont(const ui::LayoutFont& font) {
    return CreateFontW(pixelHeight(font.hundredthsOfAPoint), 0, 0, 0, FW_NORMAL, FALSE, font.underline ? TRUE : FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, toWide(font.faces.front()).c_str());
}

HICON loadIcon(HINSTANCE instance, int size) {
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(QUENDRA_ICON), IMAGE_ICON, size, size, 0));
}

std::wstring windowText(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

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
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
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

// ---- creating the window ------------------------------------------------------

void formQuendra::createWindow() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &formQuendra::windowProc;
    windowClass.hInstance = instance_;
    windowClass.hIcon = bigIcon_;
    windowClass.hIconSm = smallIcon_;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);

    // A fixed tool window: a thin title bar with a close box only.
    constexpr DWORD style = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    constexpr DWORD exStyle = WS_EX_TOOLWINDOW;
    RECT frame{0, 0, ui::kClientWidth, ui::kClientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    CreateWindowExW(exStyle, kWindowClass, toWide(ui::kWindowCaption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                    frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance_, this);
    postTarget_ = window_;
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
}

void formQuendra::createControl(const ui::ControlLayout& layout) {
    const ControlClass kind = controlClass(layout.kind);
    const ui::Box& box = layout.box;
    HWND control = CreateWindowExW(
        kind.exStyle, kind.windowClass, toWide(layout.text).c_str(),
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | kind.style, box.left, box.top, box.width, box.height, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId(layout.name))), instance_, nullptr);
    const bool credit = layout.kind == ui::ControlKind::CreditLink;
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(credit ? creditFont_ : dialogFont_), FALSE);
}

HWND formQuendra::control(std::string_view name) const {
    return GetDlgItem(window_, controlId(name));
}

void formQuendra::createControls() {
    for (const ui::ControlLayout& layout : ui::windowControls()) {
        createControl(layout);
    }
    btnBrowse_[ui::kOnlyMember] = control("btnBrowse1");
    txtSource_[ui::kOnlyMember] = control("txtSource1");
    Command1_ = control("Command1");
    Label1_ = control("Label1");
    Label2_ = control("Label2");
    Label3_ = control("Label3");
    Label4_ = control("Label4");
    Image1_ = control("Image1");
    SendMessageW(txtSource_[ui::kOnlyMember], EM_SETLIMITTEXT, 0, 0);  // as long as the system allows
}

// The layout's stacking, which is also the order Tab moves in.
void formQuendra::orderForTabbing() {
    HWND above = HWND_TOP;
    for (const std::string_view name : ui::stackingOrder()) {
        HWND next = control(name);
        SetWindowPos(next, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        above = next;
    }
}

void formQuendra::createToolTips() {
    toolTips_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
    SendMessageW(toolTips_, TTM_SETMAXTIPWIDTH, 0, kToolTipWidth);
    for (HWND control : {Label4_, Label1_}) {
        TTTOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        std::wstring text = control == Label4_ ? toWide(ui::kCreditToolTip) : std::wstring();
        tool.lpszText = text.data();
        SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// The picture's colour entry 0 stands for "transparent": it takes the
// window's own background colour.
void formQuendra::loadPicture() {
    picture_ = static_cast<HBITMAP>(
        LoadImageW(instance_, MAKEINTRESOURCEW(QUENDRA_PICTURE), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (picture_ == nullptr) {
        return;
    }
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const RGBQUAD background{GetBValue(face), GetGValue(face), GetRValue(face), 0};
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory, picture_);
    SetDIBColorTable(memory, 0, 1, &background);
    SelectObject(memory, previous);
    DeleteDC(memory);
}

void formQuendra::show() {
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    SetFocus(txtSource_[ui::kOnlyMember]);
}

bool formQuendra::handleDialogKeys(MSG& message) {
    return IsDialogMessageW(window_, &message) != FALSE;
}

// ---- public operations ----------------------------------------------------------

std::string formQuendra::SaveDialog(HWND Form1, const std::string& Filter, const std::string& Title,
                                    const std::string& InitDir, const std::string& DefaultFilename) {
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
    SetLastError(ERROR_SUCCESS);
    instanceMutex_ = CreateMutexW(nullptr, FALSE, kInstanceMutex);
    // Without a mutex the question cannot be answered: the window shows.
    return instanceMutex_ == nullptr || GetLastError() != ERROR_ALREADY_EXISTS;
}

void formQuendra::Label4_Click() {
    ShellExecuteA(nullptr, nullptr, ui::kCreditLink, nullptr, "C:\\", SW_SHOWNORMAL);
}

// ---- what the shared logic sees ---------------------------------------------------

void formQuendra::setDescriptionText(const std::string& text) {
    SetWindowTextW(Label1_, toWide(text).c_str());
}

void formQuendra::setDescriptionToolTip(const std::string& text) {
    setToolTip(Label1_, text);
}

// Disabled controls take no keys or clicks, and Enter finds the default
// button disabled too. A disabled control must not keep the focus (the
// keyboard would go dead): the window itself takes it during the run, and
// afterwards it goes back where it was. SetFocus would also activate the
// window, so a window the user left meanwhile gets that control focused
// when it is activated again.
void formQuendra::setFormBusy(bool busy) {
    if (busy) {
        focusBeforeRun_ = GetFocus();
        if (focusBeforeRun_ != nullptr && IsChild(window_, focusBeforeRun_)) SetFocus(window_);
    }
    for (HWND control : {Command1_, txtSource_[ui::kOnlyMember], btnBrowse_[ui::kOnlyMember]}) {
        EnableWindow(control, busy ? FALSE : TRUE);
    }
    if (busy || focusBeforeRun_ == nullptr || !IsChild(window_, focusBeforeRun_)) return;
    if (GetActiveWindow() == window_) {
        SetFocus(focusBeforeRun_);
    } else {
        focusBeforeDeactivation_ = focusBeforeRun_;
    }
}

// From the run's thread. The tasks wait in posted_, and one private message
// at a time wakes the window's thread for all that wait, so that the
// thread's message queue never fills however many the run hands over.
void formQuendra::postToWindowThread(std::function<void()> task) {
    const std::lock_guard lock(postedMutex_);
    const bool wake = posted_.empty();
    posted_.push_back(std::move(task));
    if (wake && postTarget_ != nullptr) PostMessageW(postTarget_, kRunPostedTasks, 0, 0);
}

void formQuendra::runPostedTasks() {
    std::vector<std::function<void()>> tasks;
    {
        const std::lock_guard lock(postedMutex_);
        tasks.swap(posted_);
    }
    for (const std::function<void()>& task : tasks) task();
}

// Through the message queue, as the close box: WM_CLOSE asks the logic again.
void formQuendra::closeWindow() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
}

bool formQuendra::hasPathBox(std::int16_t Index) const {
    return txtSource_.contains(Index);
}

std::string formQuendra::pathBoxText(std::int16_t Index) const {
    return fromWide(windowText(txtSource_.at(Index)));
}

void formQuendra::setPathBoxText(std::int16_t Index, const std::string& text) {
    SetWindowTextW(txtSource_.at(Index), toWide(text).c_str());
}

std::string formQuendra::chooseSourceFile(const std::string& Filter, const std::string& Title,
                                          const std::string& InitDir, const std::string& DefaultFilename) {
    return OpenDialog(window_, Filter, Title, InitDir, DefaultFilename);
}

std::string formQuendra::programDirectory() const {
    return quendra::platform::executableDirectory();
}

void formQuendra::setToolTip(HWND control, const std::string& text) {
    std::wstring wide = toWide(text);
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = wide.data();
    SendMessageW(toolTips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// ---- messages ------------------------------------------------------------------------

LRESULT CALLBACK formQuendra::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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
    if (id == kCommand1 && notification == BN_CLICKED) {
        Command1_Click();
    } else if (id == kBtnBrowse1 && notification == BN_CLICKED) {
        btnBrowse_Click(ui::kOnlyMember);
    } else if (id == kLabel4 && notification == STN_CLICKED) {
        Label4_Click();
    }
}

// Labels paint their own background; the credit label's text has its own
// colour.
LRESULT formQuendra::colourLabel(HDC dc, HWND label) {
    constexpr COLORREF credit = RGB(ui::kCreditColour.red, ui::kCreditColour.green, ui::kCreditColour.blue);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(dc, label == Label4_ ? credit : GetSysColor(COLOR_BTNTEXT));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

// Stretched pixel for pixel into the whole box, without smoothing.
void formQuendra::drawPicture(const DRAWITEMSTRUCT& item) {
    const RECT& box = item.rcItem;
    FillRect(item.hDC, &box, GetSysColorBrush(COLOR_BTNFACE));
    if (picture_ == nullptr) {
        return;
    }
    BITMAP size{};
    GetObjectW(picture_, sizeof size, &size);
    HDC memory = CreateCompatibleDC(item.hDC);
    HGDIOBJ previous = SelectObject(memory, picture_);
    SetStretchBltMode(item.hDC, COLORONCOLOR);
    StretchBlt(item.hDC, box.left, box.top, box.right - box.left, box.bottom - box.top, memory, 0, 0, size.bmWidth,
               size.bmHeight, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
}
