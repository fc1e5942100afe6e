/*
 * Two calls on a settings file on disk: GetKey reads one section's key value, and SaveKey stores
 * one.
 */
#pragma once

#include <string>

namespace quendra::keystore {

std::string GetKey(const std::string& filename, const std::string& section, const std::string& KeyName,
                   const std::string& DefaultValue);
void SaveKey(const std::string& filename, const std::string& section, const std::string& KeyName,
             const std::string& StrValue);

}  // namespace quendra::keystore
