// Runs conversions off the page's thread: takes a run from the page, mounts
// the picked source read-only (source_reads.js), writes the given region
// files into an output folder whose files are kept in parts
// (parted_files.js) that go to disk as they fill up (disk_files.js), runs
// the engine (engine.js) and hands the region files back to the page. Given
// a folder of the user's instead, the run appends to the region files there
// (folder_files.js) and hands back those files. Each run makes the sink its
// files' parts go to and hands it to the output folder; what lasts from
// run to run is the engine object below.
import {startEngine} from './engine.js';
import {DiskFolder, DiskRun} from './disk_files.js';
import {
    FolderWriter, filesInFolder, refusedRegionFile, regionFilesIn, showFolderToEngine, stampsOf,
} from './folder_files.js';
import {PartKeeper} from './kept_parts.js';
import {PartedFile, keepFilesInParts} from './parted_files.js';
import {RunProfile} from './run_profile.js';
import {READER_PIECE_BYTES} from './shared_chunks.js';
import {READ_AHEAD_BYTES, mountSource, unmountSource, watchReads} from './source_reads.js';
import {EngineWarmUp} from './warm_up.js';

const OUTPUT_DIR = '/out';
// Every finding of a run, one line each, for the page to offer whole.
const FINDINGS_FILE = 'warnings.txt';

// What this worker keeps between runs.
const engine = {
    // Resolves to {Module, readAhead, output} (engine.js; output: the
    // output folder's beginRun, parted_files.js); null until the first
    // run, and again after a run that broke off.
    started: null,
    // The region files' names, as the engine gives them once it has started.
    regionFiles: [],
    // This page's folder on disk, or null: the files stay in memory.
    diskFolder: null,
    // The worker that keeps the files in memory while the engine converts
    // (kept_parts.js), or null where the page cannot share memory: they
    // are then kept here.
    partKeeper: null,
    // The worker that writes into a folder of the user's, or null where the
    // browser cannot.
    folderWriter: null,
    // Only for the page bench (index.html#profile): where each run's time goes.
    profile: RunProfile.requested() ? new RunProfile() : null,
    // The engine warmed up once a large source is picked (warm_up.js).
    warmUp: new EngineWarmUp(),
    // The runs asked for so far.
    runsAsked: 0,
};

function loadEngine() {
    const {profile} = engine;
    let output = null;
    engine.started = startEngine({
        onCaption: (text) => {
            if (!engine.warmUp.converting) postMessage({type: 'caption', text});
        },
        prepare: (Module) => {
            engine.regionFiles = JSON.parse(Module.ccall('quendra_region_files', 'string', [], []));
            Module.FS.mkdir(OUTPUT_DIR);
            output = keepFilesInParts(Module.FS, OUTPUT_DIR);
        },
        wrapImports: profile && ((info) => profile.wrapImports(info)),
    }).then((started) => ({...started, output}));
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

// The part keeper, unless there is none or it stopped answering.
function usableKeeper() {
    return engine.partKeeper === null || engine.partKeeper.stopped ? null : engine.partKeeper;
}

// The names of a run's files on disk: its findings, and the region files
// unless a folder of the user's holds them.
function diskFileNames(inFolder) {
    return inFolder ? [FINDINGS_FILE] : [...engine.regionFiles, FINDINGS_FILE];
}

// The files of a run on disk where the page has a folder there (opened
// ahead where a source was picked), in memory otherwise; written or kept
// by the part keeper where there is one.
async function beginDiskRun(names) {
    const keeper = usableKeeper();
    if (engine.diskFolder !== null && (await engine.diskFolder.keepsFiles())) {
        return engine.diskFolder.takeRun(names, keeper);
    }
    return keeper === null ? DiskRun.inMemory() : keeper.beginRun(names);
}

// The run's memory: the WebAssembly memory (which only grows, so this is its
// peak), the room the region files take in the output folder, the chunk of
// the source at hand, and this worker's JavaScript heap where the browser
// tells it; beside it, the bytes of the run's files on disk (disk: the
// run's DiskRun, or null before it has one). readAhead: the reading worker
// that read the source ahead, or null.
function memoryInUse(Module, source, readAhead, disk) {
    const FS = Module.FS;
    let files = 0;
    for (const name of [...engine.regionFiles, FINDINGS_FILE]) {
        const found = FS.analyzePath(`${OUTPUT_DIR}/${name}`);
        if (found.exists && FS.isFile(found.object.mode)) files += PartedFile.roomTaken(found.object);
    }
    const heap = self.performance && performance.memory ? performance.memory.usedJSHeapSize : null;
    // Reading ahead: the shared chunks, and the piece of the file's stream
    // the reading worker has in hand.
    const sourceChunk = readAhead ? readAhead.shared.byteLength + READER_PIECE_BYTES
                                  : Math.min(source.size, READ_AHEAD_BYTES);
    if (disk !== null) files += disk.bytesInMemory();
    return {wasm: Module.HEAPU8.length, files, sourceChunk, workerHeap: heap, readAhead: readAhead !== null,
            onDisk: disk === null ? 0 : disk.bytesOnDisk()};
}

// A run into folder that a region file there refused before it began:
// the engine words the outcome, nothing was written.
async function refusedRun(Module, source, folder, {name, message}, replace) {
    // Made the engine's last outcome, which folderOutcome words again.
    Module.ccall('quendra_refused_outcome', 'string', ['string', 'string', 'string', 'number'],
                 [name, message, folder.name, replace ? 1 : 0]);
    const files = await filesInFolder(folder, engine.regionFiles);
    postMessage({type: 'done', outcome: folderOutcome(Module, folder, files, []), files,
                 memory: memoryInUse(Module, source, null, null)});
}

// The engine's notes on the given files the page left out (run.js):
// ignored, names that name no region file; replaced, {name, usedInstead}
// for each that another given file stood in for.
function leftOutNotes(Module, {ignored, replaced}) {
    const oneLine = (name) => name.replace(/[\t\n]/g, ' ');
    return JSON.parse(Module.ccall('quendra_left_out', 'string', ['string', 'string'], [
        ignored.map(oneLine).join('\n'),
        replaced.map(({name, usedInstead}) => `${oneLine(name)}\t${oneLine(usedInstead)}`).join('\n')]));
}

// The engine's outcome worded again with what the run into folder did with
// each region file: its size there now (files), and why it was not written
// (failures: the writer's, FolderRun.finish). The engine has finished
// before the writer commits, so only the commit shows these.
function folderOutcome(Module, folder, files, failures) {
    const lines = engine.regionFiles.map((name) => {
        const file = files.find((found) => found.name === name);
        const failure = failures.find((failed) => failed.name === name);
        const state = !failure ? 'w' : failure.changedMeanwhile ? 'c' : 'n';
        const why = failure ? failure.message.replace(/[\t\n\r]/g, ' ') : '';
        return `${name}\t${file ? file.file.size : '-'}\t${state}\t${why}`;
    });
    return JSON.parse(Module.ccall('quendra_folder_outcome', 'string', ['string', 'string'],
                                   [folder.name, lines.join('\n')]));
}

// Makes the run's sink and sets up the output folder with it: the region
// files of folder, or the given files. Resolves to {disk, folderRun}: the
// run's files on disk (or in memory), and its run into folder (null
// without one).
async function beginRun(FS, output, folder, existing) {
    const {regionFiles, folderWriter} = engine;
    if (folder && folderWriter === null) throw new Error('this browser cannot write into a folder');
    const found = folder ? await regionFilesIn(folder, regionFiles) : null;
    const disk = await beginDiskRun(diskFileNames(Boolean(folder)));
    const run = {disk, folderRun: folder ? folderWriter.beginRun(folder, regionFiles, stampsOf(found), disk) : null};
    try {
        output.beginRun(run.folderRun || disk);
        if (folder) showFolderToEngine(FS, OUTPUT_DIR, found);
        else await writeGivenFiles(FS, existing);
    } catch (error) {
        await giveUpRun(run);
        throw error;
    }
    return run;
}

// A run that broke off: what it opened is closed, and the folder's files
// stay as they were.
async function giveUpRun({disk, folderRun}) {
    disk.end();
    if (folderRun !== null && folderRun.open) await folderRun.abandon();
}

// The region files appended to in folder, committed; the parts they were
// kept in are let go before the files are handed to the page.
async function finishInFolder(FS, folder, {disk, folderRun}) {
    const {regionFiles} = engine;
    const {failures, peakBytes} = await folderRun.finish(FS, OUTPUT_DIR);
    const {files: [findings]} = await disk.finish(FS, OUTPUT_DIR, [FINDINGS_FILE]);
    clearOutputFolder(FS);
    return {files: await filesInFolder(folder, regionFiles), findings, failures, writerBytes: peakBytes};
}

// The engine's run over the mounted source; resolves to its outcome and memory.
async function runEngine(Module, readAhead, {source, pick, folder, replace}, disk) {
    const {profile} = engine;
    const FS = Module.FS;
    const path = mountSource(FS, source);
    let readingAhead = false;
    try {
        readingAhead = readAhead !== null && await readAhead.begin(source, pick);
        const total = source.size;
        watchReads(FS, path, readingAhead ? readAhead.chunks : null,
                   (bytes) => postMessage({type: 'progress', bytes, total}));
        if (profile) profile.stamp('engineStart');
        // The user knows the folder by its name, the given files by theirs alone.
        const outcome = JSON.parse(Module.ccall('quendra_convert', 'string',
            ['string', 'string', 'string', 'string', 'string', 'number'],
            [path, source.name, OUTPUT_DIR, folder ? folder.name : '', `${OUTPUT_DIR}/${FINDINGS_FILE}`, replace ? 1 : 0]));
        if (profile) profile.stamp('engineEnd');
        return {outcome, memory: memoryInUse(Module, source, readingAhead ? readAhead : null, disk)};
    } finally {
        // The reading worker may still wait for a free chunk (the run stopped early).
        if (readingAhead) readAhead.end();
        unmountSource(FS);
    }
}

async function convert({source, pick, existing, leftOut, folder, replace}) {
    const {Module, readAhead, output} = await (engine.started || loadEngine());
    const {regionFiles, profile} = engine;
    const FS = Module.FS;
    clearOutputFolder(FS);
    if (folder) {
        const refused = await refusedRegionFile(folder, regionFiles);
        if (refused !== null) {
            await refusedRun(Module, source, folder, refused, replace);
            return;
        }
    }
    const run = await beginRun(FS, output, folder, existing);
    try {
        const {outcome, memory} = await runEngine(Module, readAhead, {source, pick, folder, replace}, run.disk);
        if (folder) {
            const {files, findings, failures, writerBytes} = await finishInFolder(FS, folder, run);
            // The bytes on their way to the folder were held by the writer.
            memory.files += writerBytes;
            postMessage({type: 'done', outcome: folderOutcome(Module, folder, files, failures), files, findings,
                         memory});
        } else {
            const {files, transfer} = await run.disk.finish(FS, OUTPUT_DIR, [...regionFiles, FINDINGS_FILE]);
            const findings = files.find((file) => file.name === FINDINGS_FILE);
            const regions = files.filter((file) => file !== findings);
            if (profile) profile.stamp('posted');
            postMessage({type: 'done', outcome, files: regions, findings, memory, leftOut: leftOutNotes(Module, leftOut),
                         profile: profile && profile.report()}, transfer);
        }
    } catch (error) {
        await giveUpRun(run);
        throw error;
    }
}

// A source of sourceBytes picked: unless a run was asked for meanwhile,
// its run's files are opened on disk ahead, or where they will be kept in
// memory, the part keeper takes the memory for its region files ahead
// (kept_parts.js). The disk is compared with new memory for that now, not
// as the run begins.
async function prepareFilesFor(sourceBytes, inFolder) {
    const runsAsked = engine.runsAsked;
    const onDisk = engine.diskFolder !== null && (await engine.diskFolder.keepsFiles());
    const keeper = usableKeeper();
    if (engine.runsAsked !== runsAsked) return;
    if (onDisk) engine.diskFolder.prepareRun(diskFileNames(inFolder), keeper);
    else if (!inFolder && keeper !== null) keeper.prepare(sourceBytes);
}

// A source picked: the reading worker begins reading it (read_ahead.js).
async function readFromPick(source, pick) {
    const {readAhead} = await (engine.started || loadEngine());
    if (readAhead !== null) await readAhead.prepare(source, pick);
}

// Before any run, a large source picked: the engine warmed up for it.
async function warmUpFor(sourceBytes) {
    const started = engine.started || loadEngine();
    const {Module} = await started;
    if (!(await engine.warmUp.start(Module, sourceBytes)) && engine.started === started) engine.started = null;
}

onmessage = async (event) => {
    // A source picked: its reading, its run's files and the engine's
    // warm-up are begun before Convert is pressed.
    if (event.data.type === 'picked') {
        const {source, pick, inFolder} = event.data;
        readFromPick(source, pick).catch(() => {});
        prepareFilesFor(source.size, inFolder).catch(() => {});
        warmUpFor(source.size).catch(() => {});
        return;
    }
    engine.warmUp.end();
    engine.runsAsked++;
    const {profile} = engine;
    if (profile) {
        profile.beginRun();
        profile.stamp('received');
    }
    try {
        await convert(event.data);
    } catch (error) {
        // The engine's state cannot be trusted after an abort: start afresh next time.
        engine.started = null;
        postMessage({type: 'error', message: String(error && error.message ? error.message : error)});
    }
};

Promise.all([loadEngine(), FolderWriter.load(), DiskFolder.open(), PartKeeper.load()]).then(
    ([, folderWriter, diskFolder, partKeeper]) => {
        engine.folderWriter = folderWriter;
        engine.diskFolder = diskFolder;
        engine.partKeeper = partKeeper;
        postMessage({type: 'ready', regionFiles: engine.regionFiles});
    },
    (error) => postMessage({type: 'error', message: String(error)}));
