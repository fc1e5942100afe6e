/* One record of a conversion as the I/O floor replays it. */
#ifndef QUENDRA_BENCH_PLAN_ENTRY_H
#define QUENDRA_BENCH_PLAN_ENTRY_H

#include <stdint.h>

enum { PLAN_PAL = 0, PLAN_JAP = 1, PLAN_US = 2 };

struct plan_entry {
    uint64_t source_offset; /* the record is written once the source is read this far */
    uint32_t region;        /* PLAN_PAL, PLAN_JAP or PLAN_US */
    uint32_t size;          /* bytes of the record */
};

#endif
