#pragma once

#include <string>

namespace quendra::app {

// True when the program whose executable lies in programDirectory is an
// installed copy: its installation prefix holds share/quendra/installed-copy
// (looked up relative to the executable, so any prefix is recognised). On
// Windows the file installed-copy beside the executable marks one as well:
// that is where the installer (the .msi) puts it.
bool isInstalledCopy(const std::string& programDirectory);

// The folder the program's region files are appended in. A portable copy
// keeps them beside itself. An installed copy never writes into its own
// folder, not even for root or a Windows administrator: it uses the user's
// data folder, created on first use and private to the user. On Windows a
// copy in a folder it cannot write (Program Files) does the same. Throws
// RunFailure when that folder cannot be had.
std::string regionFolderFor(const std::string& programDirectory);

// The same folder, named without creating it: it may not exist yet.
std::string regionFolderNamedFor(const std::string& programDirectory);

// The same folder, checked as regionFolderFor checks it but creating
// nothing: a missing folder that could be made is named as it will be.
// Throws RunFailure where regionFolderFor would.
std::string regionFolderCheckedFor(const std::string& programDirectory);

}  // namespace quendra::app
