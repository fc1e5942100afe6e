#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The window's layout, stated once for every toolkit: the client area, each
// control's kind, text and box, the stacking and tab order, the fonts and the
// credit link's colour. Sizes are pixels; boxes are left, top, width, height
// within the client area.

namespace quendra::ui {

// The client area; the window cannot be resized.
inline constexpr int kClientWidth = 330;
inline constexpr int kClientHeight = 124;

enum class ControlKind {
    PathBox,        // a one-line text box
    Button,         // a push button
    DefaultButton,  // the push button that Enter presses when no button has the focus
    Label,          // a fixed text
    Description,    // the text a run rewrites: wraps onto two lines, carries a tool tip
    CreditLink,     // credit font, kCreditColour, tool tip kCreditToolTip; a click opens kCreditLink
    Picture,        // the program's picture, stretched pixel for pixel into the box
};

// The path box and the buttons take the focus; labels and the picture never.
bool takesFocus(ControlKind kind);

struct Box {
    int left;
    int top;
    int width;
    int height;
};

struct ControlLayout {
    std::string_view name;
    ControlKind kind;
    std::string_view text;
    Box box;
    // Place in the stacking, 0 on top. Tab visits the controls that take the
    // focus in this order.
    int stacking;
};

// Every control, in the order the windows create them. The Qt window paints
// a later control over an earlier one where their boxes overlap: Label3 lies
// on the picture, and Label2's box reaches six rows into the path box's.
// The Win32 window stacks by ControlLayout::stacking instead, which puts the
// path box over Label2 and Label3 over the picture.
std::span<const ControlLayout> windowControls();

// The control called name, or nullptr.
const ControlLayout* findControl(std::string_view name);

// All controls from the top of the stacking down.
std::vector<std::string_view> stackingOrder();
// The controls that take the focus, in the order Tab visits them; the first
// has the focus when the window shows.
std::vector<std::string_view> tabOrder();

// The button that Enter presses: the focused control when it is a button,
// else the default button. focusedControl is empty when no control has the
// focus.
std::string_view buttonForEnter(std::string_view focusedControl);

// A font: its faces in order of preference (a toolkit that takes one face
// takes the first), its size in hundredths of a point, normal weight.
struct LayoutFont {
    std::span<const std::string_view> faces;
    int hundredthsOfAPoint;
    bool underline;
};

inline constexpr std::string_view kDialogFontFaces[] = {
    "MS Sans Serif", "Microsoft Sans Serif", "Arial", "Liberation Sans", "Arimo", "Nimbus Sans"};
inline constexpr std::string_view kCreditFontFaces[] = {"Arial", "Liberation Sans", "Arimo", "Nimbus Sans"};

// The dialog font of the desktop the window was laid out for, or the nearest
// sans-serif face: the control sizes are fixed in pixels and need it. Every
// control but the credit link uses it.
inline constexpr LayoutFont kDialogFont{kDialogFontFaces, 825, false};
// The credit link's font.
inline constexpr LayoutFont kCreditFont{kCreditFontFaces, 675, true};

struct Colour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// The credit link's text colour; other texts take the desktop's colours.
inline constexpr Colour kCreditColour{0, 0, 255};

}  // namespace quendra::ui
