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
const READ_AHEAD_BYTES = 8 * 1024 * 1024;

let modulePromise = null;

function loadEngine() {
    modulePromise = createQuendra({
        onCaption: (text) => postMessage({type: 'caption', text}),
        print: () => {},
        printErr: () => {},
    }).then((Module) => {
        growFilesByHalf(Module.FS);
        return Module;
    });
    return modulePromise;
}

// MEMFS grows a file of more than 1 MiB by an eighth at a time, copying it
// whole each time: appending a record at a time to a large region file then
// costs more than the conversion itself. Growing by half keeps the copies to
// about twice the file's size and the room left over below half of it.
function growFilesByHalf(FS) {
    const MEMFS = FS.filesystems.MEMFS;
    MEMFS.expandFileStorage = function (node, wanted) {
        const capacity = node.contents ? node.contents.length : 0;
        if (capacity >= wanted) return;
        const grown = new Uint8Array(Math.max(wanted, Math.floor(capacity * 1.5), 256));
        if (node.usedBytes > 0) grown.set(node.contents.subarray(0, node.usedBytes));
        node.contents = grown;
    };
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

// Reads the source for the engine. Each read of a File from a worker is a
// round trip through the browser, so the source is taken in large chunks and
// the engine's small reads are served from the chunk at hand. Counts the
// bytes for the progress bar, and turns a browser read error (the file
// changed or vanished since it was picked) into EIO, which the engine reports
// as a failed read.
function watchReads(FS, path, total) {
    const ops = FS.lookupPath(path).node.stream_ops;
    let chunk = new Uint8Array(0);
    let chunkStart = 0;
    let lastPost = 0;
    function fetchChunk(stream, position, length) {
        const wanted = Math.max(length, READ_AHEAD_BYTES);
        chunk = new Uint8Array(0);  // let the old chunk go before the next one is read
        chunk = new Uint8Array(new FileReaderSync().readAsArrayBuffer(stream.node.contents.slice(position, position + wanted)));
        chunkStart = position;
    }
    ops.read = function (stream, buffer, offset, length, position) {
        if (position >= stream.node.size) return 0;
        const inChunk = position >= chunkStart && position + Math.min(length, stream.node.size - position) <= chunkStart + chunk.length;
        if (!inChunk) {
            try {
                fetchChunk(stream, position, length);
            } catch (error) {
                throw new FS.ErrnoError(EIO);
            }
        }
        const from = position - chunkStart;
        const count = Math.min(length, chunk.length - from);
        buffer.set(chunk.subarray(from, from + count), offset);
        const now = performance.now();
        if (now - lastPost >= PROGRESS_INTERVAL_MS) {
            lastPost = now;
            postMessage({type: 'progress', bytes: position + count, total});
        }
        return count;
    };
}

// The run's memory: the WebAssembly memory (which only grows, so this is its
// peak), the room the region files hold in the output folder, and this
// worker's JavaScript heap where the browser tells it.
function memoryInUse(Module, FS) {
    let files = 0;
    for (const name of REGION_FILES) {
        const found = FS.analyzePath(`${OUTPUT_DIR}/${name}`);
        if (found.exists && found.object.contents) files += found.object.contents.length;
    }
    const heap = self.performance && performance.memory ? performance.memory.usedJSHeapSize : null;
    return {wasm: Module.HEAPU8.length, files, workerHeap: heap};
}

// Takes the region files out of the file system as Blobs: the bytes go to
// the browser's own storage for downloads, never through the page's heap.
function takeRegionFiles(FS) {
    const files = [];
    for (const name of REGION_FILES) {
        const path = `${OUTPUT_DIR}/${name}`;
        if (!FS.analyzePath(path).exists) continue;
        const node = FS.lookupPath(path).node;
        if (node.usedBytes > 0) {
            const bytes = node.contents.subarray(0, node.usedBytes);
            files.push({name, blob: new Blob([bytes], {type: 'application/octet-stream'})});
        }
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
        const memory = memoryInUse(Module, FS);
        const files = takeRegionFiles(FS);
        postMessage({type: 'done', outcome, files, memory});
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
