#pragma once

// The C interface the page's worker calls.

#ifdef __cplusplus
extern "C" {
#endif

// Converts the source at sourcePath, appending to pale.dat, jap.dat and
// us.dat in outputDir. Returns the outcome as JSON text, valid until the
// next call:
//   {"status":"converted"|"browsed"|"failed","records":[pale,jap,us],
//    "cheatsKept":N,"cheatsDropped":N,"linesRead":N,
//    "caption":"Failed at line N: ...","story":"line N: ..."}
// (caption and story only for "failed").
const char* quendra_convert(const char* sourcePath, const char* outputDir);

#ifdef __cplusplus
}
#endif
