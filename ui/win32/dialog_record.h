#pragma once

#include <windows.h>

#include <commdlg.h>

#include <string>
#include <vector>

#include "ui/logic/file_dialog_logic.h"

namespace quendra::win32 {

// The OPENFILENAMEA record of one open-file or save-file dialog, with the
// texts it points to. Texts come in as UTF-8 and cross the call in the
// active code page. The record uses the size of its first version, the one
// every Windows accepts from a 64-bit program.
class DialogRecord {
public:
    DialogRecord(ui::DialogKind kind, HWND Form1, HINSTANCE instance, const std::string& Filter,
                 const std::string& Title, const std::string& InitDir, const std::string& DefaultFilename);
    DialogRecord(const DialogRecord&) = delete;
    DialogRecord& operator=(const DialogRecord&) = delete;

    OPENFILENAMEA& record() { return record_; }
    // Runs GetOpenFileNameA or GetSaveFileNameA; the chosen path in UTF-8,
    // or empty text on cancel or failure.
    std::string show();
    // The dialog's answer after a call that returned callResult.
    std::string result(BOOL callResult) const;

private:
    ui::DialogKind kind_;
    std::string filter_;
    std::string title_;
    std::string initDir_;
    std::vector<char> file_;
    std::vector<char> fileTitle_;
    OPENFILENAMEA record_{};
};

}  // namespace quendra::win32
