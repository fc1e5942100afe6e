// The window and its controls made from the shared layout, their tool
// tips, fonts and the picture, and how the labels and the picture paint.

#include "ui/win32/form_quendra.h"

#include <commctrl.h>

#include <string_view>

#include "ui/logic/window_layout.h"
#include "ui/logic/window_logic.h"
#include "ui/win32/form_parts.h"
#include "ui/win32/resource_ids.h"
#include "ui/win32/text_encoding.h"

namespace quendra::win32::form {

namespace {

// Pairs a layout control's name with the child window id it is created under; controlId and
// control() turn names into ids and ids into handles through this.
struct ControlNumber {
    std::string_view name;
    ControlId id;
};

// One entry per name that createControls looks up; a name missing here gets id 0 from controlId.
constexpr ControlNumber kControlNumbers[] = {
    {"txtSource1", kTxtSource1}, {"btnBrowse1", kBtnBrowse1}, {"Command1", kCommand1}, {"Label1", kLabel1},
    {"Label2", kLabel2},         {"Label3", kLabel3},         {"Label4", kLabel4},     {"Image1", kImage1},
};

// Point sizes as the font mapper wants them: negative character heights in
// pixels of the screen.
int pixelHeight(int hundredthsOfAPoint) {
    // The screen's DC is borrowed only to read its vertical dots per inch, and released at once.
    HDC screen = GetDC(nullptr);
    const int dotsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // 7200 is 72 points per inch times 100. Example: 900 (9 pt) at 96 dpi gives -MulDiv(900, 96,
    // 7200) = -12; the minus sign asks the font mapper for a character height rather than a cell
    // height.
    return -MulDiv(hundredthsOfAPoint, dotsPerInch, 7200);
}

}  // namespace

// Linear search through kControlNumbers; an unknown name yields 0.
int controlId(std::string_view name) {
    for (const ControlNumber& control : kControlNumbers) {
        if (control.name == name) {
            return control.id;
        }
    }
    return 0;
}

// Only the first face name is used, so font.faces must hold at least one; weight is normal,
// underline follows the layout, and the caller owns the returned font.
HFONT makeFont(const ui::LayoutFont& font) {
    return CreateFontW(pixelHeight(font.hundredthsOfAPoint), 0, 0, 0, FW_NORMAL, FALSE, font.underline ? TRUE : FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, toWide(font.faces.front()).c_str());
}

// Loads the icon resource at size by size pixels; without LR_SHARED the handle belongs to the
// caller.
HICON loadIcon(HINSTANCE instance, int size) {
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(QUENDRA_ICON), IMAGE_ICON, size, size, 0));
}

}  // namespace quendra::win32::form

namespace {

namespace ui = quendra::ui;
using namespace quendra::win32::form;
using quendra::win32::toWide;

// SS_NOPREFIX shows an ampersand in a label as itself instead of underlining the next letter.
constexpr DWORD kLabelStyle = SS_LEFT | SS_NOPREFIX;

// The window class, the style and the extended style of each kind of control.
struct ControlClass {
    const wchar_t* windowClass;
    DWORD style;
    DWORD exStyle;
};

// Maps a layout kind to its window class and styles; the final return covers a value outside the
// enum, made a plain label.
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
        // Owner-drawn: the parent gets WM_DRAWITEM with the DRAWITEMSTRUCT that drawPicture paints
        // from.
        case ui::ControlKind::Picture:
            return {L"STATIC", SS_OWNERDRAW, 0};
    }
    return {L"STATIC", kLabelStyle, 0};
}

}  // namespace

// ---- creating the window ------------------------------------------------------

void formQuendra::createWindow() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &formQuendra::windowProc;
    windowClass.hInstance = instance_;
    windowClass.hIcon = bigIcon_;
    windowClass.hIconSm = smallIcon_;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // A class background may name a system colour as its index plus one, so the window fills with
    // the button-face colour.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);

    // A fixed tool window: a thin title bar with a close box only.
    constexpr DWORD style = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    constexpr DWORD exStyle = WS_EX_TOOLWINDOW;
    // The client size comes from the layout; AdjustWindowRectEx grows the rectangle by the caption
    // and borders, leaving left and top negative, so the client area comes out exactly
    // kClientWidth by kClientHeight.
    RECT frame{0, 0, ui::kClientWidth, ui::kClientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    // The handle returned is discarded; this is passed as creation data, and the next line reads
    // window_, which must have been set from it while the window was created.
    CreateWindowExW(exStyle, kWindowClass, toWide(ui::kWindowCaption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                    frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance_, this);
    // From here postToWindowThread posts its wake-up message; before this, handed-over tasks only
    // wait in posted_.
    postTarget_ = window_;
    // The class icons cover windows of the class; WM_SETICON also sets both sizes on this window
    // itself.
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
}

// The control's id, from its layout name, is passed as the HMENU argument, which is how GetDlgItem
// finds it later.
void formQuendra::createControl(const ui::ControlLayout& layout) {
    const ControlClass kind = controlClass(layout.kind);
    const ui::Box& box = layout.box;
    HWND control = CreateWindowExW(
        kind.exStyle, kind.windowClass, toWide(layout.text).c_str(),
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | kind.style, box.left, box.top, box.width, box.height, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId(layout.name))), instance_, nullptr);
    const bool credit = layout.kind == ui::ControlKind::CreditLink;
    // The credit link gets its own font, every other control the dialog font; both must exist
    // before controls are made, and FALSE skips a redraw since nothing is shown yet.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(credit ? creditFont_ : dialogFont_), FALSE);
}

// nullptr when no child carries the name's id.
HWND formQuendra::control(std::string_view name) const {
    return GetDlgItem(window_, controlId(name));
}

void formQuendra::createControls() {
    for (const ui::ControlLayout& layout : ui::windowControls()) {
        createControl(layout);
    }
    // Each map gets the one entry kOnlyMember, so hasPathBox is true for that index alone and
    // pathBoxText with any other index throws from at().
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
    // HWND_TOP puts the first name on top, and each next control goes just below the one before.
    // Example: names A, B, C give A, then B, then C, which is also the order Tab visits them.
    HWND above = HWND_TOP;
    for (const std::string_view name : ui::stackingOrder()) {
        HWND next = control(name);
        SetWindowPos(next, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        above = next;
    }
}

void formQuendra::createToolTips() {
    // TTS_ALWAYSTIP shows tips even while the window is inactive, and a maximum width makes long
    // tips wrap onto several lines.
    toolTips_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
    SendMessageW(toolTips_, TTM_SETMAXTIPWIDTH, 0, kToolTipWidth);
    // Two tools, keyed by the control's handle (TTF_IDISHWND); TTF_SUBCLASS lets the tool tip
    // watch the mouse itself. The description's starts empty until setDescriptionToolTip fills it.
    for (HWND control : {Label4_, Label1_}) {
        TTTOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        // The tool tip copies lpszText while adding the tool, so the string may end with this
        // iteration.
        std::wstring text = control == Label4_ ? toWide(ui::kCreditToolTip) : std::wstring();
        tool.lpszText = text.data();
        SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// The picture's colour entry 0 stands for "transparent": it takes the
// window's own background colour.
void formQuendra::loadPicture() {
    // LR_CREATEDIBSECTION keeps the bitmap's colour table, which the lines below rewrite; on
    // failure picture_ stays null and drawPicture paints only the background.
    picture_ = static_cast<HBITMAP>(
        LoadImageW(instance_, MAKEINTRESOURCEW(QUENDRA_PICTURE), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (picture_ == nullptr) {
        return;
    }
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // RGBQUAD lists blue, green, red, reserved, the reverse of a COLORREF's byte order.
    const RGBQUAD background{GetBValue(face), GetGValue(face), GetRValue(face), 0};
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory, picture_);
    // SetDIBColorTable works on the bitmap selected into a DC; only entry 0 is replaced, and only
    // a bitmap with a colour table has one to change.
    SetDIBColorTable(memory, 0, 1, &background);
    // The previous object goes back before DeleteDC, so the picture is not left selected in a
    // deleted DC.
    SelectObject(memory, previous);
    DeleteDC(memory);
}

void formQuendra::show() {
    // UpdateWindow paints at once, before the focus moves to the path box.
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    SetFocus(txtSource_[ui::kOnlyMember]);
}

bool formQuendra::handleDialogKeys(MSG& message) {
    // True when the message was used for dialog navigation; the message loop then skips
    // TranslateMessage and DispatchMessageW.
    return IsDialogMessageW(window_, &message) != FALSE;
}

// The tool is found by the same window and handle pair createToolTips used, so only Label1_ and
// Label4_ have one to update.
void formQuendra::setToolTip(HWND control, const std::string& text) {
    std::wstring wide = toWide(text);
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = wide.data();
    SendMessageW(toolTips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Labels paint their own background; the credit label's text has its own
// colour.
LRESULT formQuendra::colourLabel(HDC dc, HWND label) {
    constexpr COLORREF credit = RGB(ui::kCreditColour.red, ui::kCreditColour.green, ui::kCreditColour.blue);
    // Opaque text on the button face, with the returned system brush (which must not be deleted)
    // filling the rest of the label.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(dc, label == Label4_ ? credit : GetSysColor(COLOR_BTNTEXT));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

// Stretched pixel for pixel into the whole box, without smoothing.
void formQuendra::drawPicture(const DRAWITEMSTRUCT& item) {
    const RECT& box = item.rcItem;
    // The box is filled first so it shows the window's background even when there is no picture.
    FillRect(item.hDC, &box, GetSysColorBrush(COLOR_BTNFACE));
    if (picture_ == nullptr) {
        return;
    }
    BITMAP size{};
    // The bitmap's own width and height become the source rectangle of the stretch.
    GetObjectW(picture_, sizeof size, &size);
    HDC memory = CreateCompatibleDC(item.hDC);
    HGDIOBJ previous = SelectObject(memory, picture_);
    // COLORONCOLOR drops or repeats whole pixels instead of blending them. Example: a 32 by 32
    // picture in a 64 by 64 box shows each pixel as a 2 by 2 block.
    SetStretchBltMode(item.hDC, COLORONCOLOR);
    StretchBlt(item.hDC, box.left, box.top, box.right - box.left, box.bottom - box.top, memory, 0, 0, size.bmWidth,
               size.bmHeight, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
}
