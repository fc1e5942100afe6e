#include "keystore/keystore.h"

#include "keystore/retry_counter.h"
#include "keystore/settings_text.h"
#include "platform/file.h"

namespace quendra::keystore {

std::string GetKey(const std::string& filename, const std::string& section, const std::string& KeyName,
                   const std::string& DefaultValue) {
    if (KeyName.empty() || section.empty()) return {};
    try {
        RetryCounter retries;
        std::string text;
        std::string value;
        const bool found = retries.Perform([&] { return platform::readWholeCreating(filename, text); }) && retries.Perform([&] {
            EndWithLineEnd(text);
            value = FindValue(text, section, KeyName);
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
        const bool read = retries.Perform([&] { return platform::readWholeCreating(filename, text); });
        const bool edited = read && retries.Perform([&] {
            EndWithLineEnd(text);
            stored = WithKeyStored(text, section, KeyName, StrValue);
            return true;
        });
        if (edited) retries.Perform([&] { return platform::rewriteWhole(filename, stored); });
    } catch (...) {
        // nothing is reported to the caller
    }
}

}  // namespace quendra::keystore
