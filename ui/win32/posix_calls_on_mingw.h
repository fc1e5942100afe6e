#pragma once

// Stand-in, for a Windows build without the Windows file layer yet: lets the
// engine's and the key store's POSIX file calls compile and behave on the C
// runtime of mingw-w64. Every file is opened in binary mode (no CR LF
// translation), a rename replaces its target, and the POSIX-only calls
// succeed without doing anything. The build uses this header only while
// platform/file_win32.cpp does not exist.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <windows.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC _O_BINARY
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_DIRECTORY
// Directories cannot be opened on Windows; a call asking for one must fail.
#define O_DIRECTORY (_O_CREAT | _O_EXCL | _O_TEMPORARY)
#endif

inline int fsync(int fd) {
    return _commit(fd);
}
inline int geteuid() {
    return 0;
}
inline int getegid() {
    return 0;
}
inline int fchown(int, int, int) {
    return 0;
}
inline int fchmod(int, int) {
    return 0;
}
inline char* realpath(const char* path, char* resolved) {
    return resolved == nullptr ? _fullpath(nullptr, path, 0) : nullptr;
}
inline int mkostemp(char* pathTemplate, int flags) {
    if (_mktemp_s(pathTemplate, std::strlen(pathTemplate) + 1) != 0) {
        return -1;
    }
    return _open(pathTemplate, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | flags, _S_IREAD | _S_IWRITE);
}
// Only for the key store's atomic rewrite: as a macro, it would break the
// standard library's own functions named rename.
#ifdef QUENDRA_REPLACING_RENAME
inline int quendraReplacingRename(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}
#define rename(from, to) quendraReplacingRename(from, to)
#endif
