#include "app/region_folder.h"

#include "conversion/run_failure.h"
#include "platform/file.h"

#ifndef QUENDRA_BIN_TO_DATA
#define QUENDRA_BIN_TO_DATA "../share"
#endif

namespace quendra::app {

namespace {

bool appendsInUserFolder(const std::string& programDirectory) {
    if (isInstalledCopy(programDirectory)) return true;
#ifdef _WIN32
    if (!platform::checkWritableDirectory(programDirectory)) return true;
#endif
    return false;
}

}  // namespace

bool isInstalledCopy(const std::string& programDirectory) {
    const std::string marker =
        platform::joinPath(platform::joinPath(programDirectory, QUENDRA_BIN_TO_DATA), "quendra/installed-copy");
    if (platform::regularFileSize(marker).ok()) return true;
#ifdef _WIN32
    // The Windows installer lays both programs out in one folder with no
    // share folder, so its marker lies beside them.
    return platform::regularFileSize(platform::joinPath(programDirectory, "installed-copy")).ok();
#else
    return false;
#endif
}

std::string regionFolderNamedFor(const std::string& programDirectory) {
    if (!appendsInUserFolder(programDirectory)) return programDirectory;
    platform::FileResult<std::string> folder = platform::userDataDirectory();
    if (!folder) throw conversion::RunFailure{"no data folder for the user", {}, folder.error().message};
    return std::move(folder).value();
}

namespace {

// The region folder, after `prepare` (making a user's folder, or finding
// whether it could be made) has succeeded for it.
std::string regionFolderPreparedBy(const std::string& programDirectory,
                                   platform::FileStatus (*prepare)(const std::string& dir)) {
    const std::string folder = regionFolderNamedFor(programDirectory);
    if (folder == programDirectory) return folder;
    if (const platform::FileStatus prepared = prepare(folder); !prepared) {
        throw conversion::RunFailure{"cannot create", folder, prepared.error().message};
    }
    return folder;
}

}  // namespace

std::string regionFolderCheckedFor(const std::string& programDirectory) {
    return regionFolderPreparedBy(programDirectory, &platform::checkDirectoryCreation);
}

std::string regionFolderFor(const std::string& programDirectory) {
    return regionFolderPreparedBy(programDirectory, &platform::makePrivateDirectory);
}

}  // namespace quendra::app
