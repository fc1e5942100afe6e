#pragma once

#include <fcntl.h>
#include <grp.h>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quendra::testing {

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

inline std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// Environment changes for a child: a value to set, or nothing to unset.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Runs program with args, stdin from /dev/null, stdout and stderr captured
// through files so that neither pipe can fill up. With asUser >= 0 the child
// takes that uid and gid, and no other group, first (when it runs as root).
inline ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args, int asUser = -1,
                                const EnvironmentChanges& environment = {}) {
    FILE* out = ::tmpfile();
    FILE* err = ::tmpfile();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(::fileno(out), 1);
        ::dup2(::fileno(err), 2);
        for (const auto& [name, value] : environment) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        if (asUser >= 0 && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(asUser)) != 0 ||
                ::setuid(static_cast<uid_t>(asUser)) != 0) {
                ::_exit(126);
            }
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ProcessResult result;
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    ::lseek(::fileno(out), 0, SEEK_SET);
    ::lseek(::fileno(err), 0, SEEK_SET);
    result.out = readAll(::fileno(out));
    result.err = readAll(::fileno(err));
    ::fclose(out);
    ::fclose(err);
    return result;
}

}  // namespace quendra::testing
