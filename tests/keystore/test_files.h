#pragma once

// Helpers shared by the key store tests: a scratch directory, whole-file
// reads and writes, and settings texts written line by line.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace quendra::keystore::testing {

namespace fs = std::filesystem;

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

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string Fixture(const std::string& name) {
    return ReadFile(fs::path(QUENDRA_KEYSTORE_FIXTURES) / name);
}

inline std::vector<std::string> EntriesOf(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

class TempDir {
public:
    // Tests that run part of their work as another user pass "/tmp", which
    // every user can reach whatever TMPDIR says.
    explicit TempDir(const fs::path& base = fs::temp_directory_path()) {
        std::string pattern = (base / "quendra-keystore-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

inline constexpr uid_t kNobody = 65534;

inline bool RunningAsRoot() {
    return ::geteuid() == 0;
}

// Runs `body` in a child process, as the unprivileged user nobody when the
// tests run as root (permission bits do not stop root). The child's exit
// status tells whether `body` returned true.
inline bool RunAsUnprivileged(const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (RunningAsRoot() && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(2);
        }
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `body` in a child process in which no file may grow beyond
// `maxFileSize` bytes: a longer write fails (EFBIG) for root as well.
inline bool RunWithFileSizeLimit(rlim_t maxFileSize, const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{maxFileSize, maxFileSize};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quendra::keystore::testing
