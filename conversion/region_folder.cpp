/*
 * Chooses the folder the region files go to. It is the program's own folder, or the user's data
 * folder when the program is an installed copy or, on Windows, sits in a folder it cannot write
 * to. regionFolderCheckedFor only checks that a user folder could be created, while
 * regionFolderFor creates it as a private directory. Neither of them checks or creates the program
 * folder.
 */
#include "conversion/region_folder.h"

#include "conversion/conversion_run.h"
#include "platform/file.h"

#ifndef QUENDRA_BIN_TO_DATA
// The path from the program directory to its data folder, where the installed-copy marker is
// looked for; a build may define its own.
#define QUENDRA_BIN_TO_DATA "../share"
#endif

namespace quendra::conversion {

namespace {

bool appendsInUserFolder(const std::string& programDirectory) {
    if (isInstalledCopy(programDirectory)) return true;
#ifdef _WIN32
    if (platform::writableDirectoryProblem(programDirectory)) return true;
#endif
    return false;
}

}  // namespace

bool isInstalledCopy(const std::string& programDirectory) {
    const std::string marker =
        platform::joinPath(platform::joinPath(programDirectory, QUENDRA_BIN_TO_DATA), "quendra/installed-copy");
    // Only a regular file counts as the marker: regularFileSize yields no value for anything else.
    if (platform::regularFileSize(marker)) return true;
#ifdef _WIN32
    // The Windows installer lays both programs out in one folder with no
    // share folder, so its marker lies beside them.
    return platform::regularFileSize(platform::joinPath(programDirectory, "installed-copy")).has_value();
#else
    return false;
#endif
}

std::string regionFolderNamedFor(const std::string& programDirectory) {
    if (!appendsInUserFolder(programDirectory)) return programDirectory;
    const auto folder = platform::userDataDirectory();
    // Throws rather than falling back to the program folder.
    if (!folder) throw RunFailure{"no data folder for the user", {}, "HOME is not set"};
    return *folder;
}

std::string regionFolderCheckedFor(const std::string& programDirectory) {
    const std::string folder = regionFolderNamedFor(programDirectory);
    if (folder == programDirectory) return folder;
    if (auto problem = platform::directoryCreationProblem(folder)) throw RunFailure{"cannot create", folder, *problem};
    return folder;
}

std::string regionFolderFor(const std::string& programDirectory) {
    const std::string folder = regionFolderNamedFor(programDirectory);
    if (folder == programDirectory) return folder;
    if (auto problem = platform::makePrivateDirectory(folder)) throw RunFailure{"cannot create", folder, *problem};
    return folder;
}

}  // namespace quendra::conversion
