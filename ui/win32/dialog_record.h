#pragma once

#include <windows.h>

#include <commdlg.h>

#include <cstddef>
#include <string>

#include "ui/logic/file_dialog_logic.h"

namespace quendra::win32 {

// The file-name buffer's length in UTF-16 units: the longest path the wide
// calls take, 32767 units, and its terminating NUL.
inline constexpr std::size_t kFileNameBufferLength = 32768;

// The OPENFILENAMEW record of one open-file or save-file dialog, with the
// texts it points to. Texts come in as UTF-8 and cross the call in UTF-16.
// The record uses the size of its first version, the one every Windows
// accepts from a 64-bit program.
class DialogRecord {
public:
    DialogRecord(ui::DialogKind kind, HWND Form1, HINSTANCE instance, const std::string& Filter,
                 const std::string& Title, const std::string& InitDir, const std::string& DefaultFilename);
    DialogRecord(const DialogRecord&) = delete;
    DialogRecord& operator=(const DialogRecord&) = delete;

    OPENFILENAMEW& record() { return record_; }
    // Runs GetOpenFileNameW or GetSaveFileNameW; the chosen path in UTF-8,
    // or empty text on cancel or failure.
    std::string show();
    // The dialog's answer after a call that returned callResult.
    std::string result(BOOL callResult) const;

private:
    ui::DialogKind kind_;
    std::wstring filter_;
    std::wstring title_;
    std::wstring initDir_;
    std::wstring file_;
    std::wstring fileTitle_;
    OPENFILENAMEW record_{};
};

}  // namespace quendra::win32
