/*
 * The I/O floor: what a conversion costs the system when nothing is parsed.
 *
 *   io_floor [--held] [-o DIR] PLAN SOURCE
 *
 * Reads SOURCE once in large blocks and looks at none of its bytes. PLAN
 * (written by parse_floor --plan) lists the records a conversion of SOURCE
 * writes: as soon as the source has been read as far as a record's header
 * line, the record is appended with one open(O_APPEND), one write of its
 * size and one close, as a converter that keeps its region files closed
 * between records must do. With --held, each region file is opened once,
 * at its first record (O_WRONLY | O_APPEND | O_CREAT), every record is one
 * write, and the files are closed after the last record, as a converter
 * that holds its region files for the whole run does. The bytes written are
 * filler.
 */

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "filler_append.h"
#include "plan_entry.h"

enum { BLOCK_SIZE = 1 << 20 };

static const char* out_dir = ".";
static int held;

static const char* const file_names[] = {"pale.dat", "jap.dat", "us.dat"};
static char paths[3][4096];
static held_file files[3] = {NO_HELD_FILE, NO_HELD_FILE, NO_HELD_FILE};

static void fail(const char* what, const char* detail) {
    fprintf(stderr, "io_floor: %s %s: %s\n", what, detail, strerror(errno));
    exit(1);
}

static void append_record(int region, size_t size) {
    const char* path = paths[region];
    const char* failed;
    if (!held) {
        failed = append_filler(path, size);
    } else {
        failed = files[region] == NO_HELD_FILE ? open_for_append(path, &files[region]) : NULL;
        if (failed == NULL) failed = write_filler(files[region], size);
    }
    if (failed != NULL) fail(failed, path);
}

static void close_files(void) {
    for (int i = 0; i < 3; ++i) {
        if (files[i] == NO_HELD_FILE) continue;
        const char* failed = close_held(files[i]);
        if (failed != NULL) fail(failed, paths[i]);
        files[i] = NO_HELD_FILE;
    }
}

/* Reads the next plan entry; 0 at the end of the plan. */
static int next_entry(FILE* plan, struct plan_entry* entry) {
    if (fread(entry, sizeof *entry, 1, plan) == 1) return 1;
    if (ferror(plan)) fail("cannot read", "the plan");
    return 0;
}

int main(int argc, char** argv) {
    int arg = 1;
    if (arg < argc && strcmp(argv[arg], "--held") == 0) {
        held = 1;
        ++arg;
    }
    if (arg + 1 < argc && strcmp(argv[arg], "-o") == 0) {
        out_dir = argv[arg + 1];
        arg += 2;
    }
    if (argc - arg != 2) {
        fputs("usage: io_floor [--held] [-o DIR] PLAN SOURCE\n", stderr);
        return 2;
    }
    FILE* plan = fopen(argv[arg], "rb");
    if (plan == NULL) fail("cannot open", argv[arg]);
    int fd = open(argv[arg + 1], O_RDONLY);
    if (fd < 0) fail("cannot open", argv[arg + 1]);

    for (int i = 0; i < 3; ++i) snprintf(paths[i], sizeof paths[i], "%s/%s", out_dir, file_names[i]);

    static char block[BLOCK_SIZE];
    unsigned long long read_so_far = 0;
    long records = 0;
    struct plan_entry entry;
    int pending = next_entry(plan, &entry);
    for (;;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0) fail("cannot read", argv[arg + 1]);
        read_so_far += (unsigned long long)got;
        for (; pending && (got == 0 || entry.source_offset <= read_so_far); pending = next_entry(plan, &entry)) {
            if (entry.region > PLAN_US) {
                errno = EINVAL;
                fail("bad region in", argv[arg]);
            }
            append_record((int)entry.region, entry.size);
            ++records;
        }
        if (got == 0) break;
    }
    close_files();
    close(fd);
    fclose(plan);
    printf("%llu bytes read, %ld records\n", read_so_far, records);
    return 0;
}
