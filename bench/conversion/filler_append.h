/* The system calls a converter makes to write its records, shared by the
 * floors so that they measure the same thing. Either per record: one
 * open(O_APPEND), one write of the record's size and one close (on Windows:
 * CreateFileW with FILE_APPEND_DATA, WriteFile, CloseHandle); or with the
 * file held: one open at the file's first record, one write per record, one
 * close at the end of the run. The bytes written are filler. */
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

/* Each function below gives NULL on success, else what failed ("cannot
 * open", ...); on POSIX systems errno tells why. */

#ifdef _WIN32
#include <windows.h>

typedef HANDLE held_file;
#define NO_HELD_FILE INVALID_HANDLE_VALUE

/* Opens path, a UTF-8 path, for appending with CreateFileW
 * (FILE_APPEND_DATA), creating it when missing. */
static const char* open_for_append(const char* path, held_file* file) {
    wchar_t wide[4096];
    if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, 4096) == 0) return "cannot open";
    *file = CreateFileW(wide, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, NULL);
    return *file == INVALID_HANDLE_VALUE ? "cannot open" : NULL;
}

/* Appends size filler bytes with one WriteFile. */
static const char* write_filler(held_file file, size_t size) {
    const char* filler = filler_of(size);
    if (filler == NULL) return "out of memory for";
    DWORD wrote = 0;
    return WriteFile(file, filler, (DWORD)size, &wrote, NULL) && wrote == size ? NULL : "cannot write";
}

static const char* close_held(held_file file) {
    return CloseHandle(file) ? NULL : "cannot close";
}
#else
#include <fcntl.h>
#include <unistd.h>

typedef int held_file;
#define NO_HELD_FILE (-1)

/* Opens path with O_WRONLY | O_CREAT | O_APPEND. */
static const char* open_for_append(const char* path, held_file* file) {
    *file = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    return *file < 0 ? "cannot open" : NULL;
}

/* Appends size filler bytes: one write, more only if the system takes fewer. */
static const char* write_filler(held_file file, size_t size) {
    const char* filler = filler_of(size);
    if (filler == NULL) return "out of memory for";
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(file, filler + done, size - done);
        if (n < 0) return "cannot write";
        done += (size_t)n;
    }
    return NULL;
}

static const char* close_held(held_file file) {
    return close(file) == 0 ? NULL : "cannot close";
}
#endif

/* Appends size filler bytes to path: open, one write, close. */
static const char* append_filler(const char* path, size_t size) {
    if (filler_of(size) == NULL) return "out of memory for";
    held_file file;
    const char* failed = open_for_append(path, &file);
    if (failed != NULL) return failed;
    failed = write_filler(file, size);
    const char* close_failed = close_held(file);
    return failed != NULL ? failed : close_failed;
}

#endif
