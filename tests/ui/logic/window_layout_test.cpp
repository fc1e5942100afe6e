/*
 * Tests for the window's control table. The first three places in the stacking order must be the
 * tab order. Each control must have its own name and its own stacking place within range, and its
 * box must lie inside the client area. findControl must return the table entry itself, and nullptr
 * for a name that is not in the table. Label3 must come after Image1 in creation order but above
 * it in stacking. buttonForEnter must map any focus other than the two buttons to Command1.
 */
#include "ui/logic/window_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

namespace {

using quendra::ui::ControlKind;
using quendra::ui::ControlLayout;
using quendra::ui::windowControls;

// Returns the index of name in names; an absent name yields names.size(), because find then
// returns end.
std::ptrdiff_t indexIn(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
}

TEST(WindowLayoutTest, TabVisitsThePathBoxTheBrowseButtonAndConvertOnly) {
    EXPECT_EQ(quendra::ui::tabOrder(), (std::vector<std::string_view>{"txtSource1", "btnBrowse1", "Command1"}));
    const auto stacking = quendra::ui::stackingOrder();
    ASSERT_EQ(stacking.size(), windowControls().size());
    // stackingOrder lists the topmost control first, so its first three entries are the controls
    // stacked on top.
    EXPECT_EQ(std::vector<std::string_view>(stacking.begin(), stacking.begin() + 3), quendra::ui::tabOrder())
        << "Tab follows the stacking, so the three lie on top";
}

TEST(WindowLayoutTest, EveryControlHasItsOwnNameAndStackingPlaceAndLiesInTheClientArea) {
    std::set<std::string_view> names;
    std::set<int> places;
    for (const ControlLayout& control : windowControls()) {
        SCOPED_TRACE(std::string(control.name));
        EXPECT_TRUE(names.insert(control.name).second) << "named twice";
        EXPECT_TRUE(places.insert(control.stacking).second) << "stacking place taken twice";
        EXPECT_GE(control.stacking, 0);
        EXPECT_LT(control.stacking, static_cast<int>(windowControls().size()));
        EXPECT_GT(control.box.width, 0);
        EXPECT_GT(control.box.height, 0);
        EXPECT_GE(control.box.left, 0);
        EXPECT_GE(control.box.top, 0);
        EXPECT_LE(control.box.left + control.box.width, quendra::ui::kClientWidth);
        EXPECT_LE(control.box.top + control.box.height, quendra::ui::kClientHeight);
        // Compares addresses, so findControl must hand back a pointer into windowControls' own
        // storage, not a copy.
        EXPECT_EQ(quendra::ui::findControl(control.name), &control);
    }
    EXPECT_EQ(quendra::ui::findControl("Label5"), nullptr);
}

// Created later (the Qt window's painting) and stacked higher (the Win32
// window's), the "to" label is seen on the picture in both windows.
TEST(WindowLayoutTest, TheToLabelLiesOnThePicture) {
    std::vector<std::string_view> created;
    for (const ControlLayout& control : windowControls()) {
        created.push_back(control.name);
    }
    // Creation order is taken to be windowControls' order, so Label3 must sit later in the table
    // than Image1.
    EXPECT_GT(indexIn(created, "Label3"), indexIn(created, "Image1"));
    const auto stacking = quendra::ui::stackingOrder();
    // A smaller stacking index means higher, so here Label3 must come before Image1.
    EXPECT_LT(indexIn(stacking, "Label3"), indexIn(stacking, "Image1"));
}

// Only a focused btnBrowse1 or Command1 presses itself. Any other focus, including no focus ("")
// and the form itself, presses Command1.
TEST(WindowLayoutTest, EnterPressesTheFocusedButtonAndElseConvert) {
    const struct {
        std::string_view focused;
        std::string_view pressed;
    } cases[] = {
        {"btnBrowse1", "btnBrowse1"}, {"Command1", "Command1"}, {"txtSource1", "Command1"},  {"Label1", "Command1"},
        {"Image1", "Command1"},       {"", "Command1"},         {"formQuendra", "Command1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quendra::ui::buttonForEnter(c.focused), c.pressed) << "focus in '" << c.focused << "'";
    }
}

}  // namespace
