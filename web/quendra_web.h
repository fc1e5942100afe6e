#pragma once

// The C interface the page's worker calls.

#ifdef __cplusplus
extern "C" {
#endif

// The region files' names as a JSON array, in the order the engine counts
// them: ["pale.dat","jap.dat","us.dat"]. The page takes them from here.
const char* quendra_region_files(void);

// Converts the source at sourcePath into the region files in outputDir:
// appended to, or, when replace is not 0, each file the run writes to
// rewritten with the run's records in place of the sections of the same
// name. Paths in the outcome's texts name the output folder as shownFolder
// (the user's folder, or "" for a file name alone), and the source as
// sourceName. Every finding goes, one "SOURCE:LINE: warning: TEXT" line
// each, to the file findingsPath (created anew) unless it is "". Returns
// the outcome as JSON text, valid until the next call of this function or
// quendra_refused_outcome, shaped as below (a key marked "?" only where its
// note says; the types stand for values):
//
// outcome JSON:
// {
//   "status": "converted|browsed|failed|interrupted",
//   "replacing": "boolean",
//   "regions": [{"file": "string", "records": "number",
//                "line": "string: what the run did to it, pale.dat: 3 records appended",
//                "added": "string: 3 records added",
//                "replaced?": "boolean: replacing runs only, the file was rewritten",
//                "sectionsReplaced?": "number: replacing runs only",
//                "changedMeanwhile?": "boolean: replacing runs only, another program changed it"}],
//   "cheatsKept": "number",
//   "cheatsDropped": "number",
//   "linesRead": "number",
//   "findings": [["number: the line, 0 for the whole source", "string: shown as UTF-8",
//                 "string: the line listed, Line 12: TEXT"]],
//   "findingsNotKept": "number",
//   "findingsTotal": "number",
//   "headline": "string: Converted., the caption of a failure, or NAME: why: pick a [vell] database.",
//   "countLines": ["string: Cheats kept: 7, dropped: 1", "string: Lines read: 29"],
//   "moreFindings?": "string: findings not kept, and 3 more (all of them in the list to download)",
//   "wholeList": "string: all 1003 findings, a line each",
//   "folderNote?": "string: quendra_folder_outcome only, Appended in the folder \"NAME\".",
//   "notWritten?": ["string: quendra_folder_outcome only, Not written: us.dat (WHY); it keeps ..."],
//   "story?": "string: failed and interrupted runs, line N: reason file: detail",
//   "appendedBefore?": "string: failed and interrupted runs, what was written before"
// }
const char* quendra_convert(const char* sourcePath, const char* sourceName, const char* outputDir,
                            const char* shownFolder, const char* findingsPath, int replace);

// The outcome of a run that stopped before its first record because the
// region file name in shownFolder cannot be opened (message: why), in the
// shape above: failed, nothing read or written, the file named as
// "shownFolder/name" in the story and by its name alone in the headline; a
// replacing run when replace is not 0. Valid as quendra_convert's outcome is.
const char* quendra_refused_outcome(const char* name, const char* message, const char* shownFolder, int replace);

// The page's notes on the files given to append to that a run leaves out,
// as a JSON array of strings: ignored holds the names that name no region
// file, a line each; replaced a line "NAME\tUSED" for each file that USED,
// given with the same name in other case, stood in for. Valid until the
// next call.
const char* quendra_left_out(const char* ignored, const char* replaced);

// The last outcome again, after the page has committed (or not) the region
// files of a run into the folder shownFolder: files holds a line per region
// file, "NAME\tSIZE\tSTATE\tMESSAGE", SIZE "-" for a file not there or
// empty, STATE w (written), n (not written; MESSAGE says why) or c (another
// program changed it meanwhile; a replacing run marks it not replaced).
// Each region's line gains the file's size, and folderNote and notWritten
// are set. Valid as quendra_convert's outcome is.
const char* quendra_folder_outcome(const char* shownFolder, const char* files);

#ifdef __cplusplus
}
#endif
