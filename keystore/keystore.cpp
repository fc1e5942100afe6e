#include "keystore/keystore.h"

#include "keystore/retry_counter.h"
#include "keystore/settings_text.h"
#include "platform/file.h"

#include <utility>

namespace quendra::keystore {

namespace {

// One attempt at reading the whole settings file into text.
bool readInto(const std::string& filename, std::string& text) {
    platform::FileResult<std::string> read = platform::readWholeCreating(filename);
    if (!read) return false;
    text = std::move(read).value();
    return true;
}

}  // namespace

std::string GetKey(const std::string& filename, const std::string& section, const std::string& KeyName,
                   const std::string& DefaultValue) {
    if (KeyName.empty() || section.empty()) return {};
    try {
        RetryCounter retries;
        std::string text;
        std::string value;
        const bool found =
            retries.perform([&] { return readInto(filename, text); }) && retries.perform([&] {
                endWithLineEnd(text);
                value = findValue(text, section, KeyName);
                return true;
            });
        if (!found) return {};
        return value.empty() ? DefaultValue : value;
    } catch (...) {
        return {};  // nothing ever reaches the caller as an error
    }
}

void SaveKey(const std::string& filename, const std::string& section, const std::string& KeyName,
             const std::string& StrValue) {
    if (KeyName.empty() || section.empty()) return;
    try {
        RetryCounter retries;
        std::string text;
        std::string stored;
        // Every call that gets the file read rewrites it, changed or not.
        const bool read = retries.perform([&] { return readInto(filename, text); });
        const bool edited = read && retries.perform([&] {
            endWithLineEnd(text);
            stored = withKeyStored(text, section, KeyName, StrValue);
            return true;
        });
        if (edited) retries.perform([&] { return platform::rewriteWhole(filename, stored).ok(); });
    } catch (...) {
        // nothing is reported to the caller
    }
}

}  // namespace quendra::keystore
