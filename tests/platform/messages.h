#pragma once

// A FileStatus in the words a test compares: "fine", or why not.

#include <string>

#include "platform/file.h"

namespace quendra::platform {

inline std::string messageOf(const FileStatus& status) {
    return status ? std::string("fine") : status.error().message;
}

}  // namespace quendra::platform
