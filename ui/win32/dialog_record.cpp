#include "ui/win32/dialog_record.h"

#include "ui/win32/text_encoding.h"

namespace quendra::win32 {

namespace {

// kMaxPathLength characters and the terminating NUL.
std::vector<char> terminatedBuffer(const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return buffer;
}

}  // namespace

DialogRecord::DialogRecord(ui::DialogKind kind, HWND Form1, HINSTANCE instance, const std::string& Filter,
                           const std::string& Title, const std::string& InitDir, const std::string& DefaultFilename)
    : kind_(kind),
      filter_(utf8ToAnsi(ui::convertFilter(Filter))),
      title_(utf8ToAnsi(Title)),
      initDir_(utf8ToAnsi(InitDir)),
      file_(terminatedBuffer(ui::fileNameBuffer(utf8ToAnsi(DefaultFilename)))),
      fileTitle_(terminatedBuffer(std::string(ui::kMaxPathLength, ' '))) {
    record_.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    record_.hwndOwner = Form1;
    record_.hInstance = instance;
    // std::string keeps a NUL after its text: with the converted filter's own
    // last NUL the list ends in two, as the dialog requires.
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
    const BOOL chosen = kind_ == ui::DialogKind::Open ? GetOpenFileNameA(&record_) : GetSaveFileNameA(&record_);
    return result(chosen);
}

std::string DialogRecord::result(BOOL callResult) const {
    if (!callResult) {
        return {};
    }
    return ansiToUtf8(ui::dialogResult(std::string(file_.data(), file_.size())));
}

}  // namespace quendra::win32
