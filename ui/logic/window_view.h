#pragma once

#include <cstdint>
#include <string>

namespace quendra::ui {

// The few things the shared window logic asks of a toolkit's window. Texts
// are UTF-8; each toolkit converts at its own boundary.
class WindowView {
public:
    virtual ~WindowView() = default;

    // The description label, Label1.
    virtual void setDescriptionText(const std::string& text) = 0;
    virtual void setDescriptionToolTip(const std::string& text) = 0;
    // Repaints Label1 before returning: the window's event loop is blocked
    // while a run works.
    virtual void paintDescriptionNow() = 0;

    // The convert button shows that a run works (disabled, or however the
    // toolkit shows a busy control) while busy is true.
    virtual void setConvertBusy(bool busy) = 0;
    // Throws away the keyboard and mouse input that arrived while a run
    // worked. The window takes no input during a run; what the user gave
    // then (Enter, a click on Convert, typing) must not be handled after
    // it, where it would start more runs.
    virtual void dropQueuedInput() = 0;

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
