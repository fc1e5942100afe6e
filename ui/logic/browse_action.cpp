/*
 * Connects the browse button to the view: one dialog per existing path box member, its answer
 * written straight back.
 */
#include "ui/logic/browse_action.h"

namespace quendra::ui {

void browseIntoPathBox(WindowView& view, std::int16_t Index) {
    if (!view.hasPathBox(Index)) {
        return;
    }
    view.setPathBoxText(Index,
                        view.chooseSourceFile(kBrowseFilter, kBrowseTitle, kBrowseInitDir, kBrowseDefaultFilename));
}

}  // namespace quendra::ui
