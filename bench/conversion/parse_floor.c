/*
 * The parsing floor: a converter's line work without building any text.
 *
 *   parse_floor [-o DIR] [--plan PLAN] SOURCE
 *
 * Reads SOURCE once in large blocks, splits it into lines, and tracks only the
 * sizes of what a conversion would gather. At every game header line it
 * performs one open(O_APPEND), one write of exactly the record's size, and one
 * close on the region file the serial selects. The bytes written are filler:
 * the files get the sizes a real conversion gives them, but no text is built.
 *
 * With --plan it also writes, per record, where the record falls in the
 * source and its region file and size (struct plan_entry, native byte order):
 * the I/O floor replays that plan without parsing anything.
 */

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "filler_append.h"
#include "plan_entry.h"

enum { BLOCK_SIZE = 1 << 20 };

struct game {
    /* characters 1 to 10 of the serial are all a record needs of it */
    char serial[10];
    size_t serial_len;
    size_t name_len;
    size_t block_len;
    int32_t cheat_count;
    int awaiting_first_code;
    int skip_cheat;
    size_t cheat_start;
    int32_t count_before_cheat;
    int cheat_holds_question;
};

static const char* out_dir = ".";
static long records_written;
static FILE* plan;
/* The source offset just past the line being taken. */
static uint64_t line_end_offset;

static void fail(const char* what, const char* detail) {
    fprintf(stderr, "floor: %s %s: %s\n", what, detail, strerror(errno));
    exit(1);
}

static size_t decimal_width(int32_t value) {
    size_t width = 1;
    for (; value >= 10; value /= 10) ++width;
    return width;
}

static size_t clamp_piece(size_t len, size_t from, size_t count) {
    if (len <= from) return 0;
    return len - from < count ? len - from : count;
}

static size_t record_size(const struct game* g, size_t type_line_len) {
    /* "[" 1-4 "_" 6-8 "." 9-10 "]" */
    size_t section =
        4 + clamp_piece(g->serial_len, 0, 4) + clamp_piece(g->serial_len, 5, 3) + clamp_piece(g->serial_len, 8, 2);
    return section + 2 + type_line_len + 2 + 2 + g->name_len + 2 + 2 + decimal_width(g->cheat_count) + 2 +
           g->block_len + 2 + 2;
}

static void add_to_plan(uint32_t region, size_t size) {
    if (plan == NULL) return;
    struct plan_entry entry = {line_end_offset, region, (uint32_t)size};
    if (fwrite(&entry, sizeof entry, 1, plan) != 1) fail("cannot write", "the plan");
}

static void append_record(uint32_t region, size_t size) {
    static const char* const file_names[] = {"pale.dat", "jap.dat", "us.dat"};
    const char* file_name = file_names[region];
    add_to_plan(region, size);
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", out_dir, file_name);
    const char* failed = append_filler(path, size);
    if (failed != NULL) fail(failed, path);
    ++records_written;
}

static void write_game(const struct game* g) {
    const char* region = g->serial_len >= 4 ? g->serial + 2 : "";
    if (g->serial_len >= 4 && memcmp(region, "ES", 2) == 0)
        append_record(PLAN_PAL, record_size(g, 5));
    else if (g->serial_len >= 4 && memcmp(region, "PS", 2) == 0)
        append_record(PLAN_JAP, record_size(g, 5));
    else
        append_record(PLAN_US, record_size(g, 4));
}

static void header_step(struct game* g, const char* line, size_t len) {
    if (g->serial_len > 0 && g->block_len > 0) write_game(g);
    const char* first = memchr(line + 1, '#', len - 1);
    if (first == NULL) {
        g->name_len = len - 1;
        g->serial_len = 0;
    } else {
        g->name_len = (size_t)(first - line) - 1;
        const char* rest = first + 1;
        size_t rest_len = len - (size_t)(rest - line);
        const char* second = memchr(rest, '#', rest_len);
        g->serial_len = second == NULL ? rest_len : (size_t)(second - rest);
        memcpy(g->serial, rest, g->serial_len < 10 ? g->serial_len : 10);
    }
    g->block_len = 0;
    g->cheat_count = 0;
    g->awaiting_first_code = 1;
    g->skip_cheat = 0;
    g->cheat_start = 0;
    g->count_before_cheat = 0;
    g->cheat_holds_question = 0;
}

static void title_step(struct game* g, const char* line, size_t len) {
    g->cheat_start = g->block_len;
    g->count_before_cheat = g->cheat_count;
    if (g->block_len > 0) g->block_len += 2;
    ++g->cheat_count;
    g->block_len += 1 + decimal_width(g->cheat_count) + 1 + (len - 1) + 2;
    g->awaiting_first_code = 1;
    g->skip_cheat = 0;
    g->cheat_holds_question = memchr(line + 1, '?', len - 1) != NULL;
}

static void code_step(struct game* g, const char* line, size_t len) {
    if (g->skip_cheat) return;
    if (g->awaiting_first_code) {
        g->awaiting_first_code = 0;
        g->block_len += 1 + decimal_width(g->cheat_count) + 1 + len;
    } else {
        g->block_len += 1 + len;
    }
    if (memchr(line, '?', len) != NULL) g->cheat_holds_question = 1;
    if (g->cheat_holds_question) {
        g->skip_cheat = 1;
        g->block_len = g->cheat_start;
        g->cheat_count = g->count_before_cheat;
    }
}

static void take_line(struct game* g, const char* line, size_t len) {
    while (len > 0 && *line == ' ') {
        ++line;
        --len;
    }
    while (len > 0 && line[len - 1] == ' ') --len;
    if (len == 0) return;
    if (len == 4 && memcmp(line, ".end", 4) == 0) {
        header_step(g, "#", 1);
        return;
    }
    char first = line[0];
    if (first == '#')
        header_step(g, line, len);
    else if (first == '"')
        title_step(g, line, len);
    else if ((first >= '0' && first <= '9') || (first >= 'A' && first <= 'F'))
        code_step(g, line, len);
}

/* Appends bytes to the carried-over part of a line, growing it as needed. */
static void carry_append(char** carry, size_t* len, size_t* cap, const char* bytes, size_t count) {
    if (*len + count > *cap) {
        *cap = (*len + count) * 2;
        *carry = realloc(*carry, *cap);
        if (*carry == NULL) fail("out of memory for", "a long line");
    }
    memcpy(*carry + *len, bytes, count);
    *len += count;
}

/* Splits the source into lines; a line spanning two blocks is carried over. */
static long convert(int fd, struct game* g) {
    uint64_t block_offset = 0;
    static char block[BLOCK_SIZE];
    char* carry = NULL;
    size_t carry_len = 0, carry_cap = 0;
    int skip_lf = 0;
    long lines = 0;
    for (;;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0) fail("cannot read", "the source");
        if (got == 0) break;
        char *pos = block, *end = block + got;
        if (skip_lf && *pos == '\n') ++pos;
        skip_lf = 0;
        for (;;) {
            char* cr = memchr(pos, '\r', (size_t)(end - pos));
            if (cr == NULL) break;
            line_end_offset = block_offset + (uint64_t)(cr + 1 - block);
            if (carry_len > 0) {
                carry_append(&carry, &carry_len, &carry_cap, pos, (size_t)(cr - pos));
                take_line(g, carry, carry_len);
                carry_len = 0;
            } else {
                take_line(g, pos, (size_t)(cr - pos));
            }
            ++lines;
            pos = cr + 1;
            if (pos == end)
                skip_lf = 1;
            else if (*pos == '\n')
                ++pos;
        }
        carry_append(&carry, &carry_len, &carry_cap, pos, (size_t)(end - pos));
        block_offset += (uint64_t)got;
    }
    if (carry_len > 0) {
        line_end_offset = block_offset;
        take_line(g, carry, carry_len);
        ++lines;
    }
    free(carry);
    return lines;
}

int main(int argc, char** argv) {
    int arg = 1;
    for (; arg + 1 < argc; arg += 2) {
        if (strcmp(argv[arg], "-o") == 0) {
            out_dir = argv[arg + 1];
        } else if (strcmp(argv[arg], "--plan") == 0) {
            plan = fopen(argv[arg + 1], "wb");
            if (plan == NULL) fail("cannot open", argv[arg + 1]);
        } else {
            break;
        }
    }
    if (arg + 1 != argc) {
        fputs("usage: parse_floor [-o DIR] [--plan PLAN] SOURCE\n", stderr);
        return 2;
    }
    int fd = open(argv[arg], O_RDONLY);
    if (fd < 0) fail("cannot open", argv[arg]);
    struct game g = {0};
    long lines = convert(fd, &g);
    close(fd);
    if (plan != NULL && fclose(plan) != 0) fail("cannot write", "the plan");
    printf("%ld lines, %ld records\n", lines, records_written);
    return 0;
}
