/*
 * Forwards the window's settings operations unchanged to the keystore library, so each window
 * class deriving from KeyStoreOperations shares one implementation.
 */
#include "ui/logic/key_store_operations.h"

#include "keystore/keystore.h"

namespace quendra::ui {

void KeyStoreOperations::SaveKey(const std::string& filename, const std::string& section, const std::string& KeyName,
                                 const std::string& StrValue) {
    // Arguments pass through as given; defaults and file handling are the keystore's.
    keystore::SaveKey(filename, section, KeyName, StrValue);
}

std::string KeyStoreOperations::GetKey(const std::string& filename, const std::string& section,
                                       const std::string& KeyName, const std::string& DefaultValue) {
    return keystore::GetKey(filename, section, KeyName, DefaultValue);
}

}  // namespace quendra::ui
