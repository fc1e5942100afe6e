#pragma once

// Child processes that give up root or run under a file-size limit: POSIX
// only. The Windows tests show the same faults through read-only files and
// folders instead.
#ifndef _WIN32

#include <csignal>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quendra::testing {

inline constexpr uid_t kNobody = 65534;

inline bool runningAsRoot() {
    return ::geteuid() == 0;
}

// Gives up root for user: no supplementary group (root's would stay
// otherwise), then the group and the user id. False when any step fails.
inline bool becomeUser(uid_t user) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
}

// Runs body in a child process and tells whether it returned true.
inline bool runInChild(const std::function<bool()>& prepare, const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (!prepare()) ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// As the unprivileged user nobody when the tests run as root: permission
// bits do not stop root.
inline bool runAsUnprivileged(const std::function<bool()>& body) {
    return runInChild([] { return !runningAsRoot() || becomeUser(kNobody); }, body);
}

// With no file allowed to grow beyond maxFileSize bytes: a longer write
// fails (EFBIG), for root as well.
inline bool runWithFileSizeLimit(rlim_t maxFileSize, const std::function<bool()>& body) {
    return runInChild(
        [maxFileSize] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{maxFileSize, maxFileSize};
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        body);
}

// Within `seconds`: a body that hangs is ended by SIGALRM and counts as false.
inline bool runWithTimeLimit(unsigned seconds, const std::function<bool()>& body) {
    return runInChild(
        [seconds] {
            ::alarm(seconds);
            return true;
        },
        body);
}

}  // namespace quendra::testing

#endif  // _WIN32
