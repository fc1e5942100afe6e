#pragma once

#include <functional>
#include <string>

#include "conversion/findings/findings.h"
#include "conversion/interruption.h"
#include "conversion/run_options.h"

namespace quendra::app {

// What a run does with the records of its source.
enum class Action {
    Append,   // after what the region files hold
    Replace,  // in place of the sections of the same name in the region files
};

// One conversion as a front end asks for it.
struct ConversionRequest {
    std::string source;
    // The region folder the user named. Empty: where this copy of the
    // program keeps its region files (see regionFolderFor), worked out from
    // programDirectory.
    std::string folder;
    std::string programDirectory;
    Action action = Action::Append;
    // Convert nothing: read the source and count, per region file, what a
    // run would write and what the file already holds. Writes and creates
    // nothing, not even the folder.
    bool checkOnly = false;

    conversion::RunProgress progress;
    // Set from outside (a signal, a closed window) to stop the run between
    // two records.
    const conversion::Interruption* interruption = nullptr;
    // Handed every finding as it is made.
    conversion::Findings::Stream findingsStream;
    // Told once, with the folder, when the run has to wait for another
    // Quendra run to finish writing there.
    std::function<void(const std::string& folder)> waitingForFolder;
};

}  // namespace quendra::app
