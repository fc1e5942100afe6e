#pragma once

#include <string>

namespace quendra::conversion {

// What a conversion run needs from the program that hosts it: the window,
// the command line, or a test double.
class RunHost {
public:
    virtual ~RunHost() = default;

    // The description label (Label1): the run saves its caption at the start,
    // shows "Processing line N" on every title line and puts the saved caption
    // back at the end.
    virtual std::string caption() const = 0;
    virtual void setCaption(const std::string& text) = 0;
    // Called right after each progress caption: the host's event loop is
    // blocked while the run works, so the label must be repainted on request.
    virtual void repaintCaption() = 0;
    // Whether a progress caption given now would be painted. The run skips
    // the progress caption (setCaption and repaintCaption) of a title line
    // when this is false, sparing the text it would format. A host that
    // paints every caption, or keeps the last one for later, leaves it true.
    virtual bool paintsProgressNow() const { return true; }
    // Whether this host ever shows a progress caption; asked once, when the
    // run starts. A host that never does spares the run a call on every
    // title line.
    virtual bool showsProgress() const { return true; }

    // The text of the path box, member 1.
    virtual std::string sourcePath() const = 0;
    // The browse action for member 1: let the user pick a source into the
    // path box. The run calls it instead of converting when the path box
    // names no usable source.
    virtual void browseForSource() = 0;

    // The folder the region files are appended in: the program's own for a
    // portable copy, the user's data folder for an installed one, the
    // command line's -o folder. May throw RunFailure when there is no such
    // folder; the run then fails before it reads the source.
    virtual std::string regionFolder() const = 0;
};

}  // namespace quendra::conversion
