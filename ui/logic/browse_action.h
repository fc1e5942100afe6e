#pragma once

#include <cstdint>

#include "ui/logic/window_view.h"

namespace quendra::ui {

inline constexpr const char* kBrowseFilter = "[vell] Database (*.inf)|*.inf|All files (*.*)|*.*";
inline constexpr const char* kBrowseTitle = "Select the [vell] Database";
inline constexpr const char* kBrowseInitDir = "c:\\";
inline constexpr const char* kBrowseDefaultFilename = "codelist.inf";

// The browse button's action for path box member Index: the open-file
// dialog for a [vell] database, and its answer into that member, even an
// empty one. A member that does not exist opens no dialog.
void browseIntoPathBox(WindowView& view, std::int16_t Index);

}  // namespace quendra::ui
