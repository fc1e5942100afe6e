#pragma once

// The steps taken on every line are inlined into the loop that reads the
// lines: at about fifteen bytes a line, a call per line is a measurable
// share of a run. The rare steps stay out of it. Reading the next line is
// one of those steps: left to itself, the WebAssembly build called it,
// and over a quarter of its run went on the calls.
#if defined(__GNUC__)
#define QUENDRA_INLINE_PER_LINE __attribute__((always_inline)) inline
#define QUENDRA_NEVER_INLINE __attribute__((noinline))
#else
#define QUENDRA_INLINE_PER_LINE inline
#define QUENDRA_NEVER_INLINE
#endif
