// What the shared window logic sees of the native window (WindowView): the
// labels, the form's controls, the tasks the run's thread hands over.

#include "ui/win32/form_quendra.h"

#include "platform/file.h"
#include "ui/logic/window_logic.h"
#include "ui/win32/form_parts.h"
#include "ui/win32/text_encoding.h"

namespace {

namespace ui = quendra::ui;
using namespace quendra::win32::form;
using quendra::win32::fromWide;
using quendra::win32::toWide;

}  // namespace

// ---- what the shared logic sees ---------------------------------------------------

void formQuendra::setDescriptionText(const std::string& text) {
    SetWindowTextW(Label1_, toWide(text).c_str());
}

void formQuendra::setDescriptionToolTip(const std::string& text) {
    setToolTip(Label1_, text);
}

// Disabled controls take no keys or clicks, and Enter finds the default
// button disabled too. A disabled control must not keep the focus (the
// keyboard would go dead): the window itself takes it during the run, and
// afterwards it goes back where it was. SetFocus would also activate the
// window, so a window the user left meanwhile gets that control focused
// when it is activated again.
void formQuendra::setFormBusy(bool busy) {
    if (busy) {
        focusBeforeRun_ = GetFocus();
        if (focusBeforeRun_ != nullptr && IsChild(window_, focusBeforeRun_)) SetFocus(window_);
    }
    for (HWND control : {Command1_, txtSource_[ui::kOnlyMember], btnBrowse_[ui::kOnlyMember]}) {
        EnableWindow(control, busy ? FALSE : TRUE);
    }
    if (busy || focusBeforeRun_ == nullptr || !IsChild(window_, focusBeforeRun_)) return;
    if (GetActiveWindow() == window_) {
        SetFocus(focusBeforeRun_);
    } else {
        focusBeforeDeactivation_ = focusBeforeRun_;
    }
}

// From the run's thread. The tasks wait in posted_, and one private message
// at a time wakes the window's thread for all that wait, so that the
// thread's message queue never fills however many the run hands over.
void formQuendra::postToWindowThread(std::function<void()> task) {
    const std::lock_guard lock(postedMutex_);
    const bool wake = posted_.empty();
    posted_.push_back(std::move(task));
    if (wake && postTarget_ != nullptr) PostMessageW(postTarget_, kRunPostedTasks, 0, 0);
}

void formQuendra::runPostedTasks() {
    std::vector<std::function<void()>> tasks;
    {
        const std::lock_guard lock(postedMutex_);
        tasks.swap(posted_);
    }
    for (const std::function<void()>& task : tasks) task();
}

// Through the message queue, as the close box: WM_CLOSE asks the logic again.
void formQuendra::closeWindow() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
}

bool formQuendra::hasPathBox(std::int16_t Index) const {
    return txtSource_.contains(Index);
}

std::string formQuendra::pathBoxText(std::int16_t Index) const {
    return fromWide(windowText(txtSource_.at(Index)));
}

void formQuendra::setPathBoxText(std::int16_t Index, const std::string& text) {
    SetWindowTextW(txtSource_.at(Index), toWide(text).c_str());
}

std::string formQuendra::chooseSourceFile(const std::string& Filter, const std::string& Title,
                                          const std::string& InitDir, const std::string& DefaultFilename) {
    return OpenDialog(window_, Filter, Title, InitDir, DefaultFilename);
}

std::string formQuendra::programDirectory() const {
    return quendra::platform::executableDirectory();
}
