/*
 * Holds the window's control table and derives from it the name lookup, the stacking and tab
 * orders and the button Enter presses. Table order is creation order; stacking is a separate field
 * sorted on demand, so both orders come from the one table and stay consistent when a row changes.
 */
#include "ui/logic/window_layout.h"

#include <algorithm>

#include "ui/logic/window_logic.h"

namespace quendra::ui {

namespace {

using enum ControlKind;

// clang-format off
const ControlLayout kControls[] = {
    // name        kind           text                  {left, top, width, height}  stacking
    {"btnBrowse1", Button,        "...",                {304,  31,  20, 23},         1},
    {"txtSource1", PathBox,       "",                   { 59,  30, 244, 24},         0},
    {"Command1",   DefaultButton, "Convert >>",         {216,  78, 111, 43},         2},
    {"Label4",     CreditLink,    "Created By Wendral", {  5, 104, 148, 15},         6},
    {"Image1",     Picture,       "",                   {  8,   4,  50, 53},         7},
    {"Label2",     Label,         "[vell] Database",    { 60,  15, 243, 21},         4},
    {"Label1",     Description,   kDescription,         {  5,  68, 208, 33},         3},
    {"Label3",     Label,         "to",                 { 15,  34,  10, 13},         5},
};
// clang-format on

std::vector<const ControlLayout*> byStacking() {
    // The pointers stay valid because kControls is static; std::sort is not stable, but every
    // stacking value appears once, so the order is fixed.
    std::vector<const ControlLayout*> controls;
    for (const ControlLayout& control : kControls) {
        controls.push_back(&control);
    }
    std::sort(controls.begin(), controls.end(),
              [](const ControlLayout* a, const ControlLayout* b) { return a->stacking < b->stacking; });
    return controls;
}

}  // namespace

bool takesFocus(ControlKind kind) {
    return kind == PathBox || kind == Button || kind == DefaultButton;
}

std::span<const ControlLayout> windowControls() {
    return kControls;
}

const ControlLayout* findControl(std::string_view name) {
    for (const ControlLayout& control : kControls) {
        // Names compare exactly, case included.
        if (control.name == name) {
            return &control;
        }
    }
    return nullptr;
}

std::vector<std::string_view> stackingOrder() {
    std::vector<std::string_view> names;
    for (const ControlLayout* control : byStacking()) {
        names.push_back(control->name);
    }
    return names;
}

std::vector<std::string_view> tabOrder() {
    std::vector<std::string_view> names;
    for (const ControlLayout* control : byStacking()) {
        // With the table's values this gives txtSource1, btnBrowse1, Command1 (stacking 0, 1, 2).
        if (takesFocus(control->kind)) {
            names.push_back(control->name);
        }
    }
    return names;
}

std::string_view buttonForEnter(std::string_view focusedControl) {
    const ControlLayout* focused = findControl(focusedControl);
    // An unknown or empty name, or a focused label or picture, falls through to the default
    // button.
    if (focused != nullptr && (focused->kind == Button || focused->kind == DefaultButton)) {
        return focused->name;
    }
    for (const ControlLayout& control : kControls) {
        // The first DefaultButton in table order wins; Command1 is the only one, so Enter
        // otherwise presses "Convert >>". The empty result is reached only if the table holds no
        // default button.
        if (control.kind == DefaultButton) {
            return control.name;
        }
    }
    return {};
}

}  // namespace quendra::ui
