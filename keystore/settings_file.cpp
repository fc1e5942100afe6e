/*
 * Passes both whole-file operations straight to the platform file functions and adds nothing of
 * its own.
 */
#include "keystore/settings_file.h"

#include "platform/file.h"

namespace quendra::keystore {

bool ReadWholeCreating(const std::string& filename, std::string& text) {
    return platform::readWholeCreating(filename, text);
}

bool RewriteWhole(const std::string& filename, std::string_view text) {
    return platform::rewriteWhole(filename, text);
}

}  // namespace quendra::keystore
