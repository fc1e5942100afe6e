#pragma once

// Helpers shared by the key store tests: settings texts written line by
// line, the fixture files, and the shared scratch-directory helpers.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace quendra::keystore::testing {

namespace fs = std::filesystem;

using ::quendra::testing::entriesOf;
using ::quendra::testing::readBytes;
#ifndef _WIN32
using ::quendra::testing::kNobody;
using ::quendra::testing::runAsUnprivileged;
using ::quendra::testing::runningAsRoot;
using ::quendra::testing::runWithFileSizeLimit;
#endif
using ::quendra::testing::TempDir;
using ::quendra::testing::utf8Path;
using ::quendra::testing::writeBytes;

// Names a parameterised case after its `name` field.
template <class Case>
std::string NameOf(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

// Each line followed by CR LF; "" stands for an empty line.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) text.append(line).append("\r\n");
    return text;
}

inline std::string Fixture(const std::string& name) {
    return readBytes(fs::path(QUENDRA_KEYSTORE_FIXTURES) / name);
}

}  // namespace quendra::keystore::testing
