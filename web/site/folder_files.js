// A run that appends in a folder of the user's (a FileSystemDirectoryHandle
// the page hands over). Before the run each region file there is shown to
// the engine as a file of the output folder whose bytes stay in the user's
// folder (PartedFile's kept bytes): its size and last byte are the real
// ones, and nothing of it is copied. A region file's name taken by a folder
// is a folder in the output folder too, so the run fails on it as it does
// on the desktop. During the run each part that fills up goes to the
// folder writer (folder_writer.js, a worker of its own), which appends it
// at the file's end through one writable stream while the engine goes on;
// when the run ends the rest follows and every stream is committed, failed
// run or not: the records before a failure stay, the failing one never got
// into the parts. A file another program changed since the run found it is
// not committed (folder_writer.js).
import {PartedFile} from './parted_files.js';

// Sets up outputDir for a run into folder. Returns each region file's
// stamp as the run finds it, {size, lastModified}, or null where there is
// no file: the writer commits no file that differs from it by then.
export async function showFolderToEngine(FS, folder, outputDir, names) {
    const stamps = {};
    for (const name of names) {
        const path = `${outputDir}/${name}`;
        stamps[name] = null;
        let handle;
        try {
            handle = await folder.getFileHandle(name);
        } catch (error) {
            if (error.name === 'TypeMismatchError') FS.mkdir(path);
            else if (error.name !== 'NotFoundError') throw error;
            continue;
        }
        const file = await handle.getFile();
        stamps[name] = {size: file.size, lastModified: file.lastModified};
        FS.writeFile(path, new Uint8Array(0));
        PartedFile.keepBytesOf(FS.lookupPath(path).node, file);
    }
    return stamps;
}

// The first region file in folder that cannot take the run's records, as
// {name, message}, or null: a file another program holds (a sync access
// handle, a lock) refuses the writable stream it would be appended
// through. Asked before the run, so that no file gets records when another
// cannot; the probe's stream starts empty and is thrown away, so nothing is
// copied or changed. A name taken by a folder is the engine's to refuse.
export async function refusedRegionFile(folder, names) {
    for (const name of names) {
        let handle;
        try {
            handle = await folder.getFileHandle(name);
        } catch (error) {
            continue;
        }
        try {
            const probe = await handle.createWritable();
            await probe.abort();
        } catch (error) {
            return {name, message: String(error && error.message ? error.message : error)};
        }
    }
    return null;
}

function changedFileAt(FS, path) {
    const found = FS.analyzePath(path);
    if (!found.exists || !FS.isFile(found.object.mode)) return null;
    return PartedFile.changed(found.object) ? found.object : null;
}

// The engine converts faster than a folder takes the bytes: without a
// bound, the writer would hold most of a run's output in memory at the
// end. Where memory can be shared, the writer counts the parts it is done
// with (written, or dropped with a file that failed) and the run waits
// before sending a part while this many are on their way: three of the
// writer's 16 MiB batches, so that one file always has a batch to write.
// A writer that makes no progress for FOLDER_STALL_MS is waited for no more.
const FOLDER_BACKLOG_PARTS = 48;
const FOLDER_STALL_MS = 10_000;

// The worker that writes into the folder, and the answer to the message
// that ends its run. It is loaded with the engine, where the browser can
// write into a folder at all: a worker started later would be a request
// during a run.
export const folderWriter = {
    worker: null,
    running: false,  // a run has begun and not yet handed its end to the writer
    othersParts: null,  // where parts of files other than the region files go meanwhile
    ended: null,
    doneParts: null,  // shared with the writer: the parts it is done with this run
    sentParts: 0,
    load() {
        if (!('FileSystemFileHandle' in self) || !('createWritable' in FileSystemFileHandle.prototype)) {
            return Promise.resolve();
        }
        return new Promise((resolve, reject) => {
            this.worker = new Worker(new URL('folder_writer.js', import.meta.url), {type: 'module'});
            this.worker.onerror = (event) => reject(new Error(`folder_writer.js: ${event.message}`));
            this.worker.onmessage = ({data}) => {
                if (data.type === 'ready') resolve();
                else this.ended?.(data);
            };
        });
    },
    start(folder, names, stamps) {
        if (this.worker === null) throw new Error('this browser cannot write into a folder');
        const shareable = self.crossOriginIsolated && typeof SharedArrayBuffer === 'function';
        this.doneParts = shareable ? new Int32Array(new SharedArrayBuffer(4)) : null;
        this.sentParts = 0;
        this.running = true;
        this.worker.postMessage({type: 'begin', folder, doneParts: this.doneParts, stamps});
        const others = this.othersParts = PartedFile.sendFullPart;
        PartedFile.sendFullPart = (node, part) => {
            if (!names.includes(node.name)) return others !== null && others(node, part);
            this.waitForRoom();
            this.send(node.name, PartedFile.heldFrom(node), part.buffer);
            this.sentParts++;
            return true;
        };
    },
    // Blocks (this worker may) while the writer is FOLDER_BACKLOG_PARTS
    // behind, as long as it makes progress.
    waitForRoom() {
        if (this.doneParts === null) return;
        let done = Atomics.load(this.doneParts, 0);
        let progressAt = performance.now();
        while (this.sentParts - done >= FOLDER_BACKLOG_PARTS && performance.now() - progressAt < FOLDER_STALL_MS) {
            Atomics.wait(this.doneParts, 0, done, 100);
            const now = Atomics.load(this.doneParts, 0);
            if (now !== done) progressAt = performance.now();
            done = now;
        }
    },
    send(name, position, buffer) {
        this.worker.postMessage({type: 'bytes', name, position, bytes: buffer}, [buffer]);
    },
    // Resolves to {failures, peakBytes}: the files that could not be
    // written, each with the reason ({name, message}, changedMeanwhile: true
    // for a file another program changed), and the most bytes the writer held.
    finish(message) {
        PartedFile.sendFullPart = this.othersParts;
        this.othersParts = null;
        this.running = false;
        return new Promise((resolve) => {
            this.ended = (ended) => {
                this.ended = null;
                resolve(ended);
            };
            this.worker.postMessage(message);
        });
    },
};

// Hands what the run added to each region file and the folder writer has
// not had yet, then ends the writer's run. Resolves as finish() does; a
// file that could not be written keeps the bytes it had before the run.
export function appendInFolder(FS, outputDir, names) {
    const truncate = {};
    for (const name of names) {
        const node = changedFileAt(FS, `${outputDir}/${name}`);
        if (node === null) continue;
        let position = PartedFile.heldFrom(node);
        for (const piece of PartedFile.pieces(node)) {
            // The tail is a view of a whole part: only its bytes go.
            const bytes = piece.length === piece.buffer.byteLength ? piece : piece.slice();
            folderWriter.send(name, position, bytes.buffer);
            position += bytes.length;
        }
        // Rewritten from its start, or put in the place of the file the
        // folder held (a replacing run), the file must not keep a longer past.
        if (node.rewritten || node.keptFile === null) truncate[name] = node.usedBytes;
    }
    return folderWriter.finish({type: 'end', truncate});
}

// A replacing run's outcome with each region file another program changed
// meanwhile (a failure of the writer's) marked as not replaced, as the
// engine marks such a file.
export function markChangedMeanwhile(outcome, failures) {
    if (!outcome.replacing) return;
    for (const region of outcome.regions) {
        if (!failures.some((failure) => failure.name === region.file && failure.changedMeanwhile)) continue;
        region.replaced = false;
        region.changedMeanwhile = true;
    }
}

// Whether a run into a folder has begun and not yet handed its end to the writer.
export function folderRunOpen() {
    return folderWriter.running;
}

// Gives up the writes of a run that broke off: the files stay as they were.
export function abandonFolderRun() {
    return folderWriter.finish({type: 'abandon'});
}

// The region files folder holds after the run, as Files read from disk
// when a download asks for them; empty files are left out.
export async function filesInFolder(folder, names) {
    const files = [];
    for (const name of names) {
        try {
            const file = await (await folder.getFileHandle(name)).getFile();
            if (file.size > 0) files.push({name, file});
        } catch (error) {
            // Not there, or not a file: nothing to offer.
        }
    }
    return files;
}
