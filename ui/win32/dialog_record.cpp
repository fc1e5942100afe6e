/*
 * Fills one OPENFILENAMEW record from UTF-8 texts and keeps the wide buffers it points into alive
 * as members; show() runs the open or save dialog that matches the record's kind, and result()
 * turns the filled file buffer back into a UTF-8 path.
 */
#include "ui/win32/dialog_record.h"

#include "ui/win32/text_encoding.h"

namespace quendra::win32 {

// Both name buffers hold kFileNameBufferLength wide units, and file_ starts with the default name
// so the dialog shows it.
DialogRecord::DialogRecord(ui::DialogKind kind, HWND Form1, HINSTANCE instance, const std::string& Filter,
                           const std::string& Title, const std::string& InitDir, const std::string& DefaultFilename)
    : kind_(kind),
      filter_(toWide(ui::convertFilter(Filter))),
      title_(toWide(Title)),
      initDir_(toWide(InitDir)),
      file_(ui::fileNameBuffer<wchar_t>(toWide(ui::initialFileName(DefaultFilename)), kFileNameBufferLength)),
      fileTitle_(kFileNameBufferLength, L'\0') {
    record_.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    record_.hwndOwner = Form1;
    record_.hInstance = instance;
    // std::wstring keeps a NUL after its text: with the converted filter's
    // own last NUL the list ends in two, as the dialog requires.
    record_.lpstrFilter = filter_.c_str();
    record_.lpstrFile = file_.data();
    record_.nMaxFile = static_cast<DWORD>(file_.size());
    record_.lpstrFileTitle = fileTitle_.data();
    record_.nMaxFileTitle = static_cast<DWORD>(fileTitle_.size());
    record_.lpstrInitialDir = initDir_.c_str();
    record_.lpstrTitle = title_.c_str();
    record_.Flags = ui::dialogFlags(kind);
}

std::string DialogRecord::show() {
    const BOOL chosen = kind_ == ui::DialogKind::Open ? GetOpenFileNameW(&record_) : GetSaveFileNameW(&record_);
    return result(chosen);
}

std::string DialogRecord::result(BOOL callResult) const {
    if (!callResult) {
        return {};
    }
    // The dialog writes a NUL-ended path into file_, so the text is cut at the first NUL, or kept
    // whole when there is none.
    const std::wstring_view chosen(file_.data(), file_.size());
    return ui::dialogResult(fromWide(chosen.substr(0, chosen.find(L'\0'))));
}

}  // namespace quendra::win32
