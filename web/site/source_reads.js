// The picked source, mounted read-only (WORKERFS reads it in blocks, never
// as a whole copy), and the engine's reads of it.
//
// Emscripten internals used here (checked against emscripten 3.1.6, see
// emscripten_check.js): FS.filesystems.WORKERFS; the read of a WORKERFS
// file's stream_ops (WORKERFS.stream_ops.read, shared by every WORKERFS
// file), replaced; a WORKERFS node's contents (the File) and size;
// FS.ErrnoError; FS.isMountpoint.
import {engineBytes} from './engine_bytes.js';
import {CHUNK_BYTES} from './shared_chunks.js';

const SOURCE_DIR = '/source';
const PROGRESS_INTERVAL_MS = 100;
const EIO = 29;
export const READ_AHEAD_BYTES = 8 * 1024 * 1024;

// A file name as one path component of the worker's file system.
function mountedName(name) {
    const cleaned = name.replace(/\//g, '_');
    return cleaned === '' || cleaned === '.' || cleaned === '..' ? 'source' : cleaned;
}

// Returns the path the engine reads file at.
export function mountSource(FS, file) {
    if (!FS.analyzePath(SOURCE_DIR).exists) FS.mkdir(SOURCE_DIR);
    const name = mountedName(file.name);
    FS.mount(FS.filesystems.WORKERFS, {blobs: [{name, data: file}]}, SOURCE_DIR);
    return `${SOURCE_DIR}/${name}`;
}

export function unmountSource(FS) {
    // Without follow_mount the lookup gives the folder itself, not the mounted root.
    if (FS.isMountpoint(FS.lookupPath(SOURCE_DIR, {follow_mount: false}).node)) FS.unmount(SOURCE_DIR);
}

// Reads the source for the engine. Each read of a File from a worker is a
// round trip through the browser, so the source is taken in large chunks
// (read ahead, or read now) and the engine's small reads are served from the
// chunk at hand. Tells onProgress the bytes read so far at most every
// PROGRESS_INTERVAL_MS, and turns a browser read error (the file changed or
// vanished since it was picked) into EIO, which the engine reports as a
// failed read.
export function watchReads(FS, path, sharedChunks, onProgress) {
    const ops = FS.lookupPath(path).node.stream_ops;
    let chunk = new Uint8Array(0);
    let chunkStart = 0;
    let sharedIndex = -1;  // the shared chunk at hand
    let lastProgress = 0;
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
        engineBytes(buffer, offset, count).set(chunk.subarray(from, from + count));
        const now = performance.now();
        if (now - lastProgress >= PROGRESS_INTERVAL_MS) {
            lastProgress = now;
            onProgress(position + count);
        }
        return count;
    };
}
