// Runs conversions off the page's thread. The picked source is mounted
// read-only (WORKERFS reads it in blocks, never as a whole copy); the region
// files to append to are written into an output folder in memory first.
'use strict';

importScripts('quendra.js');

const SOURCE_DIR = '/source';
const OUTPUT_DIR = '/out';
const REGION_FILES = ['pale.dat', 'jap.dat', 'us.dat'];
const PROGRESS_INTERVAL_MS = 100;
const EIO = 29;

let modulePromise = null;

function loadEngine() {
    modulePromise = createQuendra({
        onCaption: (text) => postMessage({type: 'caption', text}),
        print: () => {},
        printErr: () => {},
    });
    return modulePromise;
}

function clearOutputFolder(FS) {
    if (!FS.analyzePath(OUTPUT_DIR).exists) FS.mkdir(OUTPUT_DIR);
    for (const name of FS.readdir(OUTPUT_DIR)) {
        if (name !== '.' && name !== '..') FS.unlink(`${OUTPUT_DIR}/${name}`);
    }
}

async function writeGivenFiles(FS, existing) {
    for (const file of existing) {
        FS.writeFile(`${OUTPUT_DIR}/${file.name}`, new Uint8Array(await file.arrayBuffer()));
    }
}

// A file name as one path component of the worker's file system.
function mountedName(name) {
    const cleaned = name.replace(/\//g, '_');
    return cleaned === '' || cleaned === '.' || cleaned === '..' ? 'source' : cleaned;
}

function mountSource(FS, file) {
    if (!FS.analyzePath(SOURCE_DIR).exists) FS.mkdir(SOURCE_DIR);
    const name = mountedName(file.name);
    FS.mount(FS.filesystems.WORKERFS, {blobs: [{name, data: file}]}, SOURCE_DIR);
    return `${SOURCE_DIR}/${name}`;
}

function unmountSource(FS) {
    // Without follow_mount the lookup gives the folder itself, not the mounted root.
    if (FS.isMountpoint(FS.lookupPath(SOURCE_DIR, {follow_mount: false}).node)) FS.unmount(SOURCE_DIR);
}

// Counts the bytes the engine reads from the source for the progress bar, and
// turns a browser read error (the file changed or vanished since it was
// picked) into EIO, which the engine reports as a failed read.
function watchReads(FS, path, total) {
    const ops = FS.lookupPath(path).node.stream_ops;
    if (!ops.plainRead) ops.plainRead = ops.read;
    let lastPost = 0;
    ops.read = function (stream, buffer, offset, length, position) {
        let count;
        try {
            count = ops.plainRead(stream, buffer, offset, length, position);
        } catch (error) {
            if (error instanceof FS.ErrnoError) throw error;
            throw new FS.ErrnoError(EIO);
        }
        const now = performance.now();
        if (now - lastPost >= PROGRESS_INTERVAL_MS) {
            lastPost = now;
            postMessage({type: 'progress', bytes: position + count, total});
        }
        return count;
    };
}

// Takes the region files out of the file system without copying them: the
// file's own buffer moves to the page.
function takeRegionFiles(FS) {
    const files = [];
    for (const name of REGION_FILES) {
        const path = `${OUTPUT_DIR}/${name}`;
        if (!FS.analyzePath(path).exists) continue;
        const node = FS.lookupPath(path).node;
        const size = node.usedBytes;
        if (size > 0) files.push({name, buffer: node.contents.buffer, offset: node.contents.byteOffset, size});
        FS.unlink(path);
    }
    return files;
}

async function convert({source, existing}) {
    const Module = await (modulePromise || loadEngine());
    const FS = Module.FS;
    clearOutputFolder(FS);
    await writeGivenFiles(FS, existing);
    const path = mountSource(FS, source);
    try {
        watchReads(FS, path, source.size);
        const outcome = JSON.parse(Module.ccall('quendra_convert', 'string', ['string', 'string'], [path, OUTPUT_DIR]));
        const memory = {wasm: Module.HEAPU8.length};
        const files = takeRegionFiles(FS);
        postMessage({type: 'done', outcome, files, memory}, files.map((file) => file.buffer));
    } finally {
        unmountSource(FS);
    }
}

onmessage = async (event) => {
    try {
        await convert(event.data);
    } catch (error) {
        // The engine's state cannot be trusted after an abort: start afresh next time.
        modulePromise = null;
        postMessage({type: 'error', message: String(error && error.message ? error.message : error)});
    }
};

loadEngine().then(() => postMessage({type: 'ready'}), (error) => postMessage({type: 'error', message: String(error)}));
