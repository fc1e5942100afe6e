// Runs conversions off the page's thread. The picked source is mounted
// read-only (WORKERFS reads it in blocks, never as a whole copy); the region
// files to append to are written into an output folder in memory first.
'use strict';

importScripts('quendra.js', 'shared_chunks.js');

const SOURCE_DIR = '/source';
const OUTPUT_DIR = '/out';
const REGION_FILES = ['pale.dat', 'jap.dat', 'us.dat'];
const PROGRESS_INTERVAL_MS = 100;
const EIO = 29;
const READ_AHEAD_BYTES = 8 * 1024 * 1024;

let modulePromise = null;
let readAhead = null;

let readAheadStarted = null;

function loadEngine() {
    // The reading worker outlives an engine that had to be started afresh.
    readAheadStarted = readAheadStarted || ReadAhead.start().then((started) => (readAhead = started));
    const engine = createQuendra({
        onCaption: (text) => postMessage({type: 'caption', text}),
        print: () => {},
        printErr: () => {},
    }).then((Module) => {
        Module.FS.mkdir(OUTPUT_DIR);
        keepOutputFilesInParts(Module.FS);
        return Module;
    });
    modulePromise = Promise.all([engine, readAheadStarted]).then(([Module]) => Module);
    return modulePromise;
}

// The region files are kept as 1 MiB parts: full parts and a tail being
// filled. MEMFS keeps a file in one array and copies it whole each time it
// outgrows it; appending a record at a time to a large region file then
// costs more than the conversion itself. A full part is never copied again:
// at the end the parts are handed to the page as they are (transferred, not
// copied), and the page makes a download of them when one is asked for.
// (Making a Blob of each part here would copy every byte into the browser's
// storage while the run waits.)
const PART_BYTES = 1024 * 1024;

const PartedFile = {
    emptyParts(node) {
        node.parts = [];
        node.tail = new Uint8Array(PART_BYTES);
        node.tailUsed = 0;
        node.usedBytes = 0;
    },
    append(node, bytes) {
        if (bytes.length <= PART_BYTES - node.tailUsed) {  // nearly every record
            node.tail.set(bytes, node.tailUsed);
            node.tailUsed += bytes.length;
            node.usedBytes += bytes.length;
            return;
        }
        let from = 0;
        while (from < bytes.length) {
            if (node.tailUsed === PART_BYTES) {
                node.parts.push(node.tail);
                node.tail = new Uint8Array(PART_BYTES);
                node.tailUsed = 0;
            }
            const count = Math.min(bytes.length - from, PART_BYTES - node.tailUsed);
            node.tail.set(bytes.subarray(from, from + count), node.tailUsed);
            node.tailUsed += count;
            from += count;
        }
        node.usedBytes += bytes.length;
    },
    // The file's bytes as a list of arrays, the tail cut to what it holds.
    pieces(node) {
        return [...node.parts, node.tail.subarray(0, node.tailUsed)];
    },
    whole(node) {
        const whole = new Uint8Array(node.usedBytes);
        let at = 0;
        for (const piece of PartedFile.pieces(node)) {
            whole.set(piece, at);
            at += piece.length;
        }
        return whole;
    },
    // Anything but an append (a cut back, a write inside the file) works on
    // a whole copy: such calls are rare.
    replaceWith(node, bytes) {
        PartedFile.emptyParts(node);
        PartedFile.append(node, bytes);
    },
    // The memory the file takes in this worker.
    roomTaken(node) {
        return (node.parts.length + 1) * PART_BYTES;
    },
};

function partedFileOps(MEMFS) {
    const node = {
        getattr: MEMFS.node_ops.getattr,
        setattr(file, attr) {
            if (attr.mode !== undefined) file.mode = attr.mode;
            if (attr.timestamp !== undefined) file.timestamp = attr.timestamp;
            if (attr.size !== undefined && attr.size !== file.usedBytes) {
                const resized = new Uint8Array(attr.size);
                const whole = PartedFile.whole(file);
                resized.set(whole.subarray(0, Math.min(whole.length, attr.size)));
                PartedFile.replaceWith(file, resized);
            }
        },
    };
    const stream = {
        llseek: MEMFS.stream_ops.llseek,
        read(s, buffer, offset, length, position) {
            const whole = PartedFile.whole(s.node);
            const count = Math.max(0, Math.min(length, whole.length - position));
            buffer.set(whole.subarray(position, position + count), offset);
            return count;
        },
        write(s, buffer, offset, length, position) {
            const file = s.node;
            const bytes = buffer.subarray(offset, offset + length);
            file.timestamp = Date.now();
            if (position === file.usedBytes) {
                PartedFile.append(file, bytes);
            } else {
                const whole = PartedFile.whole(file);
                const grown = new Uint8Array(Math.max(whole.length, position + length));
                grown.set(whole);
                grown.set(bytes, position);
                PartedFile.replaceWith(file, grown);
            }
            return length;
        },
    };
    return {node, stream};
}

// The engine opens a region file by its path for every record, and closes
// it again. Resolving the path (normalising it, then walking the file
// system) costs more than the write itself; the few files of the output
// folder are remembered instead, until one is created, removed or renamed,
// and opened by their node. A file opened again the way it was last opened
// takes back its closed stream, rather than a new one made and filled in.
function rememberOutputLookups(FS) {
    const remembered = new Map();
    const keyOf = (path, opts) => `${path}\n${opts.follow ? 1 : 0}${opts.follow_mount === false ? 0 : 1}`;
    const inOutputFolder = (path) => typeof path === 'string' && path.startsWith(`${OUTPUT_DIR}/`);
    const plainLookup = FS.lookupPath;
    FS.lookupPath = function (path, opts = {}) {
        const cacheable = inOutputFolder(path) && !opts.parent;
        const key = cacheable ? keyOf(path, opts) : null;
        if (cacheable && remembered.has(key)) return remembered.get(key);
        const found = plainLookup.call(this, path, opts);
        if (cacheable && FS.isFile(found.node.mode)) remembered.set(key, {...found, closedStreams: new Map()});
        return found;
    };
    const plainOpen = FS.open;
    const O_EXCL = 0o200;
    const O_TRUNC = 0o1000;
    const O_NOFOLLOW = 0o400000;
    FS.open = function (path, flags, mode, fdStart, fdEnd) {
        const found = inOutputFolder(path) && typeof flags === 'number'
            ? remembered.get(keyOf(path, {follow: !(flags & O_NOFOLLOW)}))
            : undefined;
        if (found === undefined) return plainOpen.call(this, path, flags, mode, fdStart, fdEnd);
        const closed = found.closedStreams.get(flags);
        if (closed !== undefined && FS.isClosed(closed) && !(flags & (O_EXCL | O_TRUNC))) {
            return reopen(closed, fdStart, fdEnd);
        }
        const stream = plainOpen.call(this, found.node, flags, mode, fdStart, fdEnd);
        found.closedStreams.set(flags, stream);
        return stream;
    };
    // As a fresh open leaves a stream: at the start, under the lowest free descriptor.
    function reopen(stream, fdStart, fdEnd) {
        stream.position = 0;
        stream.ungotten = [];
        stream.error = false;
        stream.fd = FS.nextfd(fdStart, fdEnd);
        FS.streams[stream.fd] = stream;
        if (stream.stream_ops.open) stream.stream_ops.open(stream);
        return stream;
    }
    return () => remembered.clear();
}

// Files created in the output folder are kept in parts.
function keepOutputFilesInParts(FS) {
    const MEMFS = FS.filesystems.MEMFS;
    const ops = partedFileOps(MEMFS);
    const folder = FS.lookupPath(OUTPUT_DIR).node;
    const forgetLookups = rememberOutputLookups(FS);
    const plainOps = folder.node_ops;
    folder.node_ops = Object.assign({}, plainOps, {
        unlink(parent, name) {
            forgetLookups();
            plainOps.unlink(parent, name);
        },
        rename(node, newDir, newName) {
            forgetLookups();
            plainOps.rename(node, newDir, newName);
        },
        rmdir(parent, name) {
            forgetLookups();
            plainOps.rmdir(parent, name);
        },
        mknod(parent, name, mode, dev) {
            forgetLookups();
            const file = MEMFS.node_ops.mknod(parent, name, mode, dev);
            if (FS.isFile(mode)) {
                file.node_ops = ops.node;
                file.stream_ops = ops.stream;
                PartedFile.emptyParts(file);
            }
            return file;
        },
    });
}

function clearOutputFolder(FS) {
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

// Where the page is cross-origin isolated (shared memory needs it), a
// reading worker fetches the source ahead into shared chunks while the
// engine parses: the browser reads the file on another thread. Elsewhere
// each chunk is read when the engine reaches it, the engine waiting.
//
// The reading worker starts with the engine (so a run makes no request) and
// serves one run after another. Messages to and from it move only while
// this worker's event loop turns, so each run waits until it reads before
// the engine blocks this thread.
class ReadAhead {
    static start() {
        if (!self.crossOriginIsolated || typeof SharedArrayBuffer !== 'function' || typeof Worker !== 'function') {
            return Promise.resolve(null);
        }
        const readAhead = new ReadAhead();
        return readAhead.idle.then(() => (readAhead.broken ? null : readAhead));
    }

    constructor() {
        this.shared = SharedChunks.create();
        this.chunks = new SharedChunks(this.shared);
        this.broken = false;
        this.worker = new Worker('reader.js');
        this.idle = new Promise((resolve) => (this.onIdle = resolve));
        this.onReading = () => {};
        this.worker.onmessage = ({data}) => (data === 'idle' ? this.onIdle() : this.onReading());
        this.worker.onerror = () => {
            this.broken = true;
            this.onIdle();
            this.onReading();
        };
        this.worker.postMessage({shared: this.shared});
    }

    // Hands file to the reading worker; false when it cannot take it.
    async begin(file) {
        await this.idle;
        if (this.broken) return false;
        this.chunks.reset();
        this.idle = new Promise((resolve) => (this.onIdle = resolve));
        const reading = new Promise((resolve) => (this.onReading = resolve));
        this.worker.postMessage({file});
        await reading;
        return !this.broken;
    }

    end() {
        this.chunks.stop();
    }
}

// Reads the source for the engine. Each read of a File from a worker is a
// round trip through the browser, so the source is taken in large chunks
// (read ahead, or read now) and the engine's small reads are served from the
// chunk at hand. Counts the bytes for the progress bar, and turns a browser
// read error (the file changed or vanished since it was picked) into EIO,
// which the engine reports as a failed read.
function watchReads(FS, path, total, sharedChunks) {
    const ops = FS.lookupPath(path).node.stream_ops;
    let chunk = new Uint8Array(0);
    let chunkStart = 0;
    let sharedIndex = -1;  // the shared chunk at hand
    let lastPost = 0;
    function readNow(stream, position, length) {
        const wanted = Math.max(length, READ_AHEAD_BYTES);
        chunk = new Uint8Array(0);  // let the old chunk go before the next one is read
        const piece = stream.node.contents.slice(position, position + wanted);
        chunk = new Uint8Array(new FileReaderSync().readAsArrayBuffer(piece));
        chunkStart = position;
    }
    // The shared chunks come in order only; any other read is read now.
    function takeShared(position) {
        const index = Math.floor(position / CHUNK_BYTES);
        if (sharedChunks === null || index !== sharedIndex + 1) return false;
        if (sharedIndex >= 0) sharedChunks.release(sharedIndex);
        const bytes = sharedChunks.take(index);
        if (bytes === null) throw new Error('the source could not be read');
        sharedIndex = index;
        chunk = bytes;
        chunkStart = index * CHUNK_BYTES;
        return true;
    }
    ops.read = function (stream, buffer, offset, length, position) {
        if (position >= stream.node.size) return 0;
        if (position < chunkStart || position >= chunkStart + chunk.length) {
            try {
                if (!takeShared(position)) readNow(stream, position, length);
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
// peak), the room the region files take in the output folder, the chunk of
// the source at hand, and this worker's JavaScript heap where the browser
// tells it.
function memoryInUse(Module, FS, source, readingAhead) {
    let files = 0;
    for (const name of REGION_FILES) {
        const found = FS.analyzePath(`${OUTPUT_DIR}/${name}`);
        if (found.exists) files += PartedFile.roomTaken(found.object);
    }
    const heap = self.performance && performance.memory ? performance.memory.usedJSHeapSize : null;
    // Reading ahead: the shared chunks, and what the reading worker has in
    // hand (a piece of the file's stream; a chunk's worth is counted).
    const sourceChunk = readingAhead ? readAhead.shared.byteLength + CHUNK_BYTES : Math.min(source.size, READ_AHEAD_BYTES);
    return {wasm: Module.HEAPU8.length, files, sourceChunk, workerHeap: heap, readAhead: readingAhead};
}

// Takes the region files out of the file system as lists of arrays, and
// the buffers to transfer with them: the bytes move to the page uncopied.
function takeRegionFiles(FS) {
    const files = [];
    const transfer = [];
    for (const name of REGION_FILES) {
        const path = `${OUTPUT_DIR}/${name}`;
        if (!FS.analyzePath(path).exists) continue;
        const node = FS.lookupPath(path).node;
        if (node.usedBytes > 0) {
            const pieces = PartedFile.pieces(node);
            files.push({name, pieces});
            for (const piece of pieces) transfer.push(piece.buffer);
        }
        FS.unlink(path);
    }
    return {files, transfer};
}

async function convert({source, existing}) {
    const Module = await (modulePromise || loadEngine());
    const FS = Module.FS;
    clearOutputFolder(FS);
    await writeGivenFiles(FS, existing);
    const path = mountSource(FS, source);
    let readingAhead = false;
    try {
        readingAhead = readAhead !== null && await readAhead.begin(source);
        watchReads(FS, path, source.size, readingAhead ? readAhead.chunks : null);
        const outcome = JSON.parse(Module.ccall('quendra_convert', 'string', ['string', 'string'], [path, OUTPUT_DIR]));
        const memory = memoryInUse(Module, FS, source, readingAhead);
        const {files, transfer} = takeRegionFiles(FS);
        postMessage({type: 'done', outcome, files, memory}, transfer);
    } finally {
        // The reading worker may still wait for a free chunk (the run stopped early).
        if (readingAhead) readAhead.end();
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
