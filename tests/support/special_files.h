#pragma once

// Files of the kinds a region file must not be, made for the tests: POSIX
// only.
#ifndef _WIN32

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace quendra::testing {

// A UNIX socket bound at path; its file stays when the socket is closed.
inline bool makeSocket(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// A block device node of a major number no driver has, so that even a
// regressed check could not write to a real disk. Needs root.
inline bool makeBlockDevice(const std::string& path) {
    return ::mknod(path.c_str(), S_IFBLK | 0600, ::makedev(240, 0)) == 0;
}

}  // namespace quendra::testing

#endif  // _WIN32
