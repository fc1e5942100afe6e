// The region files are kept as 1 MiB parts: full parts and a tail being
// filled. MEMFS keeps a file in one array and copies it whole each time it
// outgrows it; appending a record at a time to a large region file then
// costs more than the conversion itself. A full part is never copied again:
// at the end the parts are handed to the page as they are (transferred, not
// copied), and the page makes a download of them when one is asked for.
// (Making a Blob of each part here would copy every byte into the browser's
// storage while the run waits.)
//
// A file may also start with kept bytes: those of a region file in the
// user's folder (folder_files.js), read where they are when asked for and
// never held here. The parts then hold only what the run appended.
//
// Each file is given, when it is created, the sink of the run it belongs
// to (keepFilesInParts: beginRun), and offers it each part that fills up:
// the folder writer's run (folder_files.js) hands it on to be written to
// the user's folder while the run goes on, the disk run (disk_files.js)
// copies it to disk at once. A part copied is filled again with the next
// bytes, so that the file takes no new memory; one handed over is no longer
// here. Bytes the sink took are read back through the same sink.
//
// Emscripten internals used here (checked against emscripten 3.1.6, see
// emscripten_check.js): FS.filesystems.MEMFS; MEMFS.node_ops.getattr,
// mknod, unlink, rename, rmdir and MEMFS.stream_ops.llseek, kept for the
// parted files and their folder; a node's node_ops, stream_ops, mode and
// timestamp; node.usedBytes, which MEMFS's getattr and llseek take as
// a file's size; and FS.ErrnoError, for kept bytes that cannot be read.
import {engineBytes} from './engine_bytes.js';
import {rememberOutputLookups} from './output_lookups.js';

export const PART_BYTES = 1024 * 1024;

// Where a run's full parts go. A sink is an object with
//   take(node, part): true when it took the part of node's file: its bytes
//       are then no longer here, and its memory is used again unless it
//       was handed over (detached);
//   readBack(node, from, to): a copy of bytes it took, from position from
//       up to to in the file; throws when they cannot be read.
// This one takes nothing: every part stays in memory.
export const KEEP_PARTS = {
    take: () => false,
    readBack() {
        throw new Error('no part was sent');
    },
};

export const PartedFile = {
    // node becomes an empty file whose full parts are offered to sink.
    emptyParts(node, sink) {
        node.sink = sink;
        node.parts = [];
        node.tail = new Uint8Array(PART_BYTES);
        node.tailUsed = 0;
        node.usedBytes = 0;
        node.keptFile = null;
        node.keptBytes = 0;
        node.sentBytes = 0;
        node.rewritten = false;
    },
    // An empty node becomes file: its bytes are kept, the parts grow after them.
    keepBytesOf(node, file) {
        node.keptFile = file;
        node.keptBytes = file.size;
        node.usedBytes = file.size;
    },
    // Whether the file is more than its kept bytes: appended to, or
    // rewritten and then held whole in the parts.
    changed(node) {
        return node.usedBytes !== node.keptBytes || node.rewritten;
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
            if (node.tailUsed === PART_BYTES) PartedFile.startPart(node);
            const count = Math.min(bytes.length - from, PART_BYTES - node.tailUsed);
            node.tail.set(bytes.subarray(from, from + count), node.tailUsed);
            node.tailUsed += count;
            from += count;
        }
        node.usedBytes += bytes.length;
    },
    // The tail is full: a new one begins, the full one is sent or kept.
    startPart(node) {
        // Sent only while none is held, so that what is held follows what was sent.
        const sent = node.parts.length === 0 && node.sink.take(node, node.tail);
        if (sent) node.sentBytes += PART_BYTES;
        else node.parts.push(node.tail);
        const reusable = sent && node.tail.buffer.byteLength === PART_BYTES;
        if (!reusable) node.tail = new Uint8Array(PART_BYTES);
        node.tailUsed = 0;
    },
    // Where the parts held here begin in the file.
    heldFrom(node) {
        return node.keptBytes + node.sentBytes;
    },
    // The bytes held here, after the kept and the sent ones, as a list of
    // arrays, the tail cut to what it holds.
    pieces(node) {
        return [...node.parts, node.tail.subarray(0, node.tailUsed)];
    },
    // A copy of the bytes from position from up to to, kept and sent bytes included.
    slice(node, from, to) {
        const bytes = new Uint8Array(to - from);
        const heldFrom = PartedFile.heldFrom(node);
        if (node.sentBytes > 0 && from < heldFrom && to > node.keptBytes) {
            const start = Math.max(from, node.keptBytes);
            bytes.set(node.sink.readBack(node, start, Math.min(to, heldFrom)), start - from);
        }
        if (from < node.keptBytes) {
            const kept = node.keptFile.slice(from, Math.min(to, node.keptBytes));
            bytes.set(new Uint8Array(new FileReaderSync().readAsArrayBuffer(kept)));
        }
        let at = PartedFile.heldFrom(node);  // where the next piece starts in the file
        for (const piece of PartedFile.pieces(node)) {
            const start = Math.max(from, at);
            const end = Math.min(to, at + piece.length);
            if (start < end) bytes.set(piece.subarray(start - at, end - at), start - from);
            at += piece.length;
        }
        return bytes;
    },
    // Anything but an append (a cut back, a write inside the file) works on
    // a whole copy, kept bytes included: such calls are rare.
    replaceWith(node, bytes) {
        PartedFile.emptyParts(node, node.sink);
        PartedFile.append(node, bytes);
        node.rewritten = true;
    },
    // The memory the file takes in this worker.
    roomTaken(node) {
        return (node.parts.length + 1) * PART_BYTES;
    },
};

function partedFileOps(MEMFS, ErrnoError) {
    const EIO = 29;
    // Kept bytes that cannot be read (the file changed or vanished since the
    // run began) fail the call that needs them as a failed read or write.
    const copyOf = (file, from, to) => {
        try {
            return PartedFile.slice(file, from, to);
        } catch (error) {
            throw new ErrnoError(EIO);
        }
    };
    const node = {
        getattr: MEMFS.node_ops.getattr,
        setattr(file, attr) {
            if (attr.mode !== undefined) file.mode = attr.mode;
            if (attr.timestamp !== undefined) file.timestamp = attr.timestamp;
            if (attr.size !== undefined && attr.size !== file.usedBytes) {
                const resized = new Uint8Array(attr.size);
                const whole = copyOf(file, 0, file.usedBytes);
                resized.set(whole.subarray(0, Math.min(whole.length, attr.size)));
                PartedFile.replaceWith(file, resized);
            }
        },
    };
    const stream = {
        llseek: MEMFS.stream_ops.llseek,
        read(s, buffer, offset, length, position) {
            const count = Math.max(0, Math.min(length, s.node.usedBytes - position));
            if (count === 0) return 0;
            engineBytes(buffer, offset, count).set(copyOf(s.node, position, position + count));
            return count;
        },
        write(s, buffer, offset, length, position) {
            const file = s.node;
            const bytes = engineBytes(buffer, offset, length);
            file.timestamp = Date.now();
            if (position === file.usedBytes) {
                PartedFile.append(file, bytes);
            } else {
                const whole = copyOf(file, 0, file.usedBytes);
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

// Files created in folder are kept in parts, and their lookups remembered
// (output_lookups.js) until a file of the folder is created, removed or
// renamed. Returns {beginRun(sink)}: the files created in folder from
// then on offer their full parts to sink.
export function keepFilesInParts(FS, folder) {
    let runSink = KEEP_PARTS;
    const MEMFS = FS.filesystems.MEMFS;
    const ops = partedFileOps(MEMFS, FS.ErrnoError);
    const folderNode = FS.lookupPath(folder).node;
    const forgetLookups = rememberOutputLookups(FS, folder);
    const plainOps = folderNode.node_ops;
    folderNode.node_ops = Object.assign({}, plainOps, {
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
                PartedFile.emptyParts(file, runSink);
            }
            return file;
        },
    });
    return {
        beginRun(sink) {
            runSink = sink;
        },
    };
}

// The named files that folder holds, each as {name, path, node}, in the
// order of names.
export function filesIn(FS, folder, names) {
    return names.map((name) => ({name, path: `${folder}/${name}`}))
        .filter(({path}) => FS.analyzePath(path).exists)
        .map((found) => ({...found, node: FS.lookupPath(found.path).node}));
}

// Takes the named files out of folder as lists of arrays, and the buffers
// to transfer with them: the bytes move to the page uncopied. Files that
// hold nothing are removed and not listed.
export function takePartedFiles(FS, folder, names) {
    const files = [];
    const transfer = [];
    for (const {name, path, node} of filesIn(FS, folder, names)) {
        if (node.usedBytes > 0) {
            const pieces = PartedFile.pieces(node);
            files.push({name, pieces});
            for (const piece of pieces) transfer.push(piece.buffer);
        }
        FS.unlink(path);
    }
    return {files, transfer};
}
