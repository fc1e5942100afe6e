// Runs conversions off the page's thread: takes a run from the page, mounts
// the picked source read-only (source_reads.js), writes the given region
// files into an output folder whose files are kept in parts
// (parted_files.js) that go to disk as they fill up (disk_files.js), runs
// the engine (engine.js) and hands the region files back to the page. Given
// a folder of the user's instead, the run appends to the region files there
// (folder_files.js) and hands back those files.
import {startEngine} from './engine.js';
import {diskFiles} from './disk_files.js';
import {
    abandonFolderRun, appendInFolder, filesInFolder, folderRunOpen, folderWriter, markChangedMeanwhile, refusedRegionFile,
    showFolderToEngine,
} from './folder_files.js';
import {PartedFile, keepFilesInParts} from './parted_files.js';
import {RunProfile} from './run_profile.js';
import {CHUNK_BYTES} from './shared_chunks.js';
import {READ_AHEAD_BYTES, mountSource, unmountSource, watchReads} from './source_reads.js';

const OUTPUT_DIR = '/out';
// Every finding of a run, one line each, for the page to offer whole.
const FINDINGS_FILE = 'warnings.txt';

// What this worker keeps between runs.
const engine = {
    // Resolves to {Module, readAhead} (engine.js); null until the first
    // run, and again after a run that broke off.
    started: null,
    // The region files' names, as the engine gives them once it has started.
    regionFiles: [],
    // Only for the page bench (index.html#profile): where each run's time goes.
    profile: RunProfile.requested() ? new RunProfile() : null,
};

function loadEngine() {
    const {profile} = engine;
    engine.started = startEngine({
        onCaption: (text) => postMessage({type: 'caption', text}),
        prepare: (Module) => {
            engine.regionFiles = JSON.parse(Module.ccall('quendra_region_files', 'string', [], []));
            Module.FS.mkdir(OUTPUT_DIR);
            keepFilesInParts(Module.FS, OUTPUT_DIR);
        },
        wrapImports: profile && ((info) => profile.wrapImports(info)),
    });
    return engine.started;
}

// Removes the files of the last run, and the folders standing for region
// files' names taken by a folder.
function clearOutputFolder(FS) {
    for (const name of FS.readdir(OUTPUT_DIR)) {
        if (name === '.' || name === '..') continue;
        const path = `${OUTPUT_DIR}/${name}`;
        if (FS.isDir(FS.lookupPath(path).node.mode)) FS.rmdir(path);
        else FS.unlink(path);
    }
}

async function writeGivenFiles(FS, existing) {
    for (const file of existing) {
        FS.writeFile(`${OUTPUT_DIR}/${file.name}`, new Uint8Array(await file.arrayBuffer()));
    }
}

// The run's memory: the WebAssembly memory (which only grows, so this is its
// peak), the room the region files take in the output folder, the chunk of
// the source at hand, and this worker's JavaScript heap where the browser
// tells it; beside it, the bytes of the region files on disk. readAhead:
// the reading worker that read the source ahead, or null.
function memoryInUse(Module, source, readAhead) {
    const FS = Module.FS;
    let files = 0;
    for (const name of [...engine.regionFiles, FINDINGS_FILE]) {
        const found = FS.analyzePath(`${OUTPUT_DIR}/${name}`);
        if (found.exists && FS.isFile(found.object.mode)) files += PartedFile.roomTaken(found.object);
    }
    const heap = self.performance && performance.memory ? performance.memory.usedJSHeapSize : null;
    // Reading ahead: the shared chunks, and what the reading worker has in
    // hand (a piece of the file's stream; a chunk's worth is counted).
    const sourceChunk = readAhead ? readAhead.shared.byteLength + CHUNK_BYTES : Math.min(source.size, READ_AHEAD_BYTES);
    return {wasm: Module.HEAPU8.length, files, sourceChunk, workerHeap: heap, readAhead: readAhead !== null,
            onDisk: diskFiles.bytesOnDisk()};
}

// The region files appended to in folder, committed; the parts they were
// kept in are let go before the files are handed to the page.
async function finishInFolder(FS, folder) {
    const {regionFiles} = engine;
    const {failures, peakBytes} = await appendInFolder(FS, OUTPUT_DIR, regionFiles);
    const {files: [findings]} = await diskFiles.finish(FS, OUTPUT_DIR, [FINDINGS_FILE]);
    clearOutputFolder(FS);
    return {files: await filesInFolder(folder, regionFiles), findings, failures, writerBytes: peakBytes};
}

async function convert({source, existing, folder, replace}) {
    const {Module, readAhead} = await (engine.started || loadEngine());
    const {regionFiles, profile} = engine;
    const FS = Module.FS;
    clearOutputFolder(FS);
    if (folder) {
        const refused = await refusedRegionFile(folder, regionFiles);
        if (refused !== null) {
            // The engine words the outcome; nothing was written.
            const outcome = JSON.parse(Module.ccall('quendra_refused_outcome', 'string',
                ['string', 'string', 'string', 'number'], [refused.name, refused.message, folder.name, replace ? 1 : 0]));
            const files = await filesInFolder(folder, regionFiles);
            postMessage({type: 'done', outcome, files, memory: memoryInUse(Module, source, null),
                         folder: {name: folder.name, failures: []}});
            return;
        }
        const stamps = await showFolderToEngine(FS, folder, OUTPUT_DIR, regionFiles);
        await diskFiles.begin([FINDINGS_FILE]);
        folderWriter.start(folder, regionFiles, stamps);
    } else {
        await diskFiles.begin([...regionFiles, FINDINGS_FILE]);
        await writeGivenFiles(FS, existing);
    }
    const path = mountSource(FS, source);
    let readingAhead = false;
    try {
        readingAhead = readAhead !== null && await readAhead.begin(source);
        const total = source.size;
        watchReads(FS, path, readingAhead ? readAhead.chunks : null,
                   (bytes) => postMessage({type: 'progress', bytes, total}));
        if (profile) profile.stamp('engineStart');
        // The user knows the folder by its name, the given files by theirs alone.
        const outcome = JSON.parse(Module.ccall('quendra_convert', 'string',
            ['string', 'string', 'string', 'string', 'string', 'number'],
            [path, source.name, OUTPUT_DIR, folder ? folder.name : '', `${OUTPUT_DIR}/${FINDINGS_FILE}`, replace ? 1 : 0]));
        if (profile) profile.stamp('engineEnd');
        const memory = memoryInUse(Module, source, readingAhead ? readAhead : null);
        if (folder) {
            const {files, findings, failures, writerBytes} = await finishInFolder(FS, folder);
            markChangedMeanwhile(outcome, failures);
            // The bytes on their way to the folder were held by the writer.
            memory.files += writerBytes;
            postMessage({type: 'done', outcome, files, findings, memory, folder: {name: folder.name, failures}});
        } else {
            const {files, transfer} = await diskFiles.finish(FS, OUTPUT_DIR, [...regionFiles, FINDINGS_FILE]);
            const findings = files.find((file) => file.name === FINDINGS_FILE);
            const regions = files.filter((file) => file !== findings);
            if (profile) profile.stamp('posted');
            postMessage({type: 'done', outcome, files: regions, findings, memory, profile: profile && profile.report()},
                        transfer);
        }
    } finally {
        // The reading worker may still wait for a free chunk (the run stopped early).
        if (readingAhead) readAhead.end();
        unmountSource(FS);
    }
}

onmessage = async (event) => {
    const {profile} = engine;
    if (profile) {
        profile.beginRun();
        profile.stamp('received');
    }
    try {
        await convert(event.data);
    } catch (error) {
        // The engine's state cannot be trusted after an abort: start afresh
        // next time, and leave the folder's files as they were.
        engine.started = null;
        diskFiles.end();
        if (folderRunOpen()) await abandonFolderRun();
        postMessage({type: 'error', message: String(error && error.message ? error.message : error)});
    }
};

Promise.all([loadEngine(), folderWriter.load(), diskFiles.load()]).then(
    () => postMessage({type: 'ready', regionFiles: engine.regionFiles}),
    (error) => postMessage({type: 'error', message: String(error)}));
