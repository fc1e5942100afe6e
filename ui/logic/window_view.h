#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quendra::ui {

// The few things the shared window logic asks of a toolkit's window. Texts
// are UTF-8; each toolkit converts at its own boundary. Every member but
// postToWindowThread is called on the window's own thread.
class WindowView {
public:
    virtual ~WindowView() = default;

    // The description label, Label1.
    virtual void setDescriptionText(const std::string& text) = 0;
    virtual void setDescriptionToolTip(const std::string& text) = 0;

    // While busy is true a run works and the form takes no input: Convert,
    // the path box and the browse buttons are off (disabled, or however the
    // toolkit shows a control that takes nothing), so that a key or a click
    // cannot start a second run or change the path under the first.
    virtual void setFormBusy(bool busy) = 0;

    // Hands task to the window's thread, which runs it from its event loop,
    // after the tasks handed over before it. Called from the run's worker
    // thread while the window works on; it must return at once, without
    // waiting for the window. Tasks that have not run when the window goes
    // are dropped.
    virtual void postToWindowThread(std::function<void()> task) = 0;

    // Closes the window, as its close box does: asked for once a run that
    // the close box stopped has ended.
    virtual void closeWindow() = 0;

    // The path box members, numbered from 1.
    virtual bool hasPathBox(std::int16_t Index) const = 0;
    virtual std::string pathBoxText(std::int16_t Index) const = 0;
    virtual void setPathBoxText(std::int16_t Index, const std::string& text) = 0;

    // Asks the user for the source database: the window's OpenDialog with
    // the window itself as owner. The chosen path, or empty text on cancel or
    // failure.
    virtual std::string chooseSourceFile(const std::string& Filter, const std::string& Title,
                                         const std::string& InitDir, const std::string& DefaultFilename) = 0;

    // The directory of the program, where the region files go.
    virtual std::string programDirectory() const = 0;
};

}  // namespace quendra::ui
