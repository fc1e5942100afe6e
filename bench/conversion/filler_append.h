/* The system calls a converter makes per record, shared by both floors so
 * that they measure the same thing: one open(O_APPEND), one write of the
 * record's size and one close. The bytes written are filler. */
#ifndef QUENDRA_BENCH_FILLER_APPEND_H
#define QUENDRA_BENCH_FILLER_APPEND_H

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Appends size filler bytes to path. NULL on success, else what failed
 * ("cannot open", ...), with errno telling why. */
static const char* append_filler(const char* path, size_t size) {
    static char* filler;
    static size_t filler_size;
    if (size > filler_size) {
        char* grown = realloc(filler, size);
        if (grown == NULL) return "out of memory for";
        filler = grown;
        memset(filler + filler_size, 'x', size - filler_size);
        filler_size = size;
    }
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
