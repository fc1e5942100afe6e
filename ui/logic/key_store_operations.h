#pragma once

#include <string>

namespace quendra::ui {

// The settings key store as a window offers it: public operations of the
// window that nothing in the window calls. Each window class derives from
// this, so that both offer the same operations, written once.
class KeyStoreOperations {
public:
    void SaveKey(const std::string& filename, const std::string& section, const std::string& KeyName,
                 const std::string& StrValue);
    std::string GetKey(const std::string& filename, const std::string& section, const std::string& KeyName,
                       const std::string& DefaultValue);

protected:
    ~KeyStoreOperations() = default;
};

}  // namespace quendra::ui
