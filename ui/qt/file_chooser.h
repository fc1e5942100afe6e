#pragma once

#include <optional>
#include <string>

#include "ui/logic/file_dialog_logic.h"

class QWidget;

namespace quendra::ui {

// Shows one open-file or save-file dialog. The window reaches the desktop's
// dialogs only through this, so tests can answer in place of a user.
class FileChooser {
public:
    virtual ~FileChooser() = default;

    // The path the user chose, or nothing when the user cancelled. owner may
    // be null: the dialog then has no owner window.
    virtual std::optional<std::string> choose(QWidget* owner, const DialogRequest& request) = 0;
};

// The real thing: a modal QFileDialog.
class QtFileChooser : public FileChooser {
public:
    std::optional<std::string> choose(QWidget* owner, const DialogRequest& request) override;
};

}  // namespace quendra::ui
