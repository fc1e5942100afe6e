/* The system calls a converter makes per record, shared by both floors so
 * that they measure the same thing: one open(O_APPEND), one write of the
 * record's size and one close (on Windows: CreateFileW with FILE_APPEND_DATA,
 * WriteFile, CloseHandle). The bytes written are filler. */
#ifndef QUENDRA_BENCH_FILLER_APPEND_H
#define QUENDRA_BENCH_FILLER_APPEND_H

#include <stdlib.h>
#include <string.h>

/* Filler of at least size bytes; NULL when out of memory. */
static char* filler_of(size_t size) {
    static char* filler;
    static size_t filler_size;
    if (size > filler_size) {
        char* grown = realloc(filler, size);
        if (grown == NULL) return NULL;
        filler = grown;
        memset(filler + filler_size, 'x', size - filler_size);
        filler_size = size;
    }
    return filler;
}

#ifdef _WIN32
#include <windows.h>

/* Appends size filler bytes to path, a UTF-8 path, with CreateFileW
 * (FILE_APPEND_DATA), one WriteFile and CloseHandle. NULL on success, else
 * what failed. */
static const char* append_filler(const char* path, size_t size) {
    const char* filler = filler_of(size);
    if (filler == NULL) return "out of memory for";
    wchar_t wide[4096];
    if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, 4096) == 0) return "cannot open";
    HANDLE file = CreateFileW(wide, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return "cannot open";
    DWORD wrote = 0;
    const BOOL written = WriteFile(file, filler, (DWORD)size, &wrote, NULL);
    if (!CloseHandle(file)) return "cannot close";
    return written && wrote == size ? NULL : "cannot write";
}
#else
#include <fcntl.h>
#include <unistd.h>

/* Appends size filler bytes to path. NULL on success, else what failed
 * ("cannot open", ...), with errno telling why. */
static const char* append_filler(const char* path, size_t size) {
    const char* filler = filler_of(size);
    if (filler == NULL) return "out of memory for";
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return "cannot open";
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, filler + done, size - done);
        if (n < 0) return "cannot write";
        done += (size_t)n;
    }
    if (close(fd) != 0) return "cannot close";
    return NULL;
}
#endif

#endif
