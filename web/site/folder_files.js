// A run that appends in a folder of the user's (a FileSystemDirectoryHandle
// the page hands over). Before the run each region file there is shown to
// the engine as a file of the output folder whose bytes stay in the user's
// folder (PartedFile's kept bytes): its size and last byte are the real
// ones, and nothing of it is copied. A region file's name taken by a folder
// is a folder in the output folder too, so the run fails on it as it does
// on the desktop. The run's FolderRun is the sink of the region files'
// parts (parted_files.js): each part that fills up goes to the folder
// writer (folder_writer.js, a worker of its own), which appends it at the
// file's end through one writable stream while the engine goes on. When
// the run ends, failed or not, the rest of each file follows and the writer
// commits the streams: the records before a failure stay, the failing one
// never got into the parts. Each file's size and last change as the run
// found it (its stamp) goes to the writer with the run's start; the writer
// commits no stream whose file failed or no longer matches that stamp,
// leaves that file as it is and reports it, and the engine words the
// outcome again with it (quendra_folder_outcome).
import {PartedFile} from './parted_files.js';

const TAKEN_BY_FOLDER = 'folder';

// Each region file of folder as the run finds it, by name: a File,
// TAKEN_BY_FOLDER where the name is taken by a folder, or null where there
// is nothing.
export async function regionFilesIn(folder, names) {
    const found = {};
    for (const name of names) {
        let handle;
        try {
            handle = await folder.getFileHandle(name);
        } catch (error) {
            if (error.name === 'TypeMismatchError') found[name] = TAKEN_BY_FOLDER;
            else if (error.name === 'NotFoundError') found[name] = null;
            else throw error;
            continue;
        }
        found[name] = await handle.getFile();
    }
    return found;
}

// Each region file's stamp, {size, lastModified}, or null where there is
// no file: the writer commits no file that differs from it by then.
export function stampsOf(found) {
    const stamps = {};
    for (const [name, file] of Object.entries(found)) {
        stamps[name] = file instanceof Blob ? {size: file.size, lastModified: file.lastModified} : null;
    }
    return stamps;
}

// Sets up outputDir for the run with the region files found (regionFilesIn).
export function showFolderToEngine(FS, outputDir, found) {
    for (const [name, file] of Object.entries(found)) {
        const path = `${outputDir}/${name}`;
        if (file === TAKEN_BY_FOLDER) {
            FS.mkdir(path);
        } else if (file !== null) {
            FS.writeFile(path, new Uint8Array(0));
            PartedFile.keepBytesOf(FS.lookupPath(path).node, file);
        }
    }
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

// The worker that writes into folders. It is loaded with the engine, where
// the browser can write into a folder at all: a worker started later would
// be a request during a run.
export class FolderWriter {
    // Resolves to the writer once it has started, or to null where the
    // browser cannot write into a folder.
    static load() {
        if (!('FileSystemFileHandle' in self) || !('createWritable' in FileSystemFileHandle.prototype)) {
            return Promise.resolve(null);
        }
        return new Promise((resolve, reject) => {
            const worker = new Worker(new URL('folder_writer.js', import.meta.url), {type: 'module'});
            worker.onerror = (event) => reject(new Error(`folder_writer.js: ${event.message}`));
            worker.onmessage = ({data}) => {
                if (data.type !== 'ready') return;
                worker.onmessage = null;
                resolve(new FolderWriter(worker));
            };
        });
    }

    constructor(worker) {
        this.worker = worker;
    }

    // A run into folder begins: names are its region files, stamps each as
    // the run found it (stampsOf). The run's parts of other files go to
    // others, a sink of their own.
    beginRun(folder, names, stamps, others) {
        return new FolderRun(this, folder, names, stamps, others);
    }

    send(name, position, buffer) {
        this.worker.postMessage({type: 'bytes', name, position, bytes: buffer}, [buffer]);
    }

    // Sends message, which ends the writer's run; resolves to its answer.
    endRun(message) {
        return new Promise((resolve) => {
            const answered = ({data}) => {
                if (data.type !== 'ended') return;
                this.worker.removeEventListener('message', answered);
                resolve(data);
            };
            this.worker.addEventListener('message', answered);
            this.worker.postMessage(message);
        });
    }
}

// One run into a folder: the sink of its files' full parts (parted_files.js),
// and its end.
class FolderRun {
    constructor(writer, folder, names, stamps, others) {
        const shareable = self.crossOriginIsolated && typeof SharedArrayBuffer === 'function';
        this.writer = writer;
        this.names = names;
        this.others = others;
        // Shared with the writer: the parts it is done with this run.
        this.doneParts = shareable ? new Int32Array(new SharedArrayBuffer(4)) : null;
        this.sentParts = 0;
        // Until the run's end is handed to the writer.
        this.open = true;
        writer.worker.postMessage({type: 'begin', folder, doneParts: this.doneParts, stamps});
    }

    take(node, part) {
        if (!this.names.includes(node.name)) return this.others.take(node, part);
        this.waitForRoom();
        this.writer.send(node.name, PartedFile.heldFrom(node), part.buffer);
        this.sentParts++;
        return true;
    }

    readBack(node, from, to) {
        if (!this.names.includes(node.name)) return this.others.readBack(node, from, to);
        throw new Error('those bytes were sent to the folder');
    }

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
    }

    // Hands what the run added to each region file in outputDir and the
    // writer has not had yet, then ends the writer's run. Resolves to
    // {failures, peakBytes}: the files that could not be written, each with
    // the reason ({name, message}, changedMeanwhile: true for a file
    // another program changed), and the most bytes the writer held. A file
    // that could not be written keeps the bytes it had before the run, or
    // those another program gave it.
    finish(FS, outputDir) {
        const truncate = {};
        for (const name of this.names) {
            const node = changedFileAt(FS, `${outputDir}/${name}`);
            if (node === null) continue;
            let position = PartedFile.heldFrom(node);
            for (const piece of PartedFile.pieces(node)) {
                // The tail is a view of a whole part: only its bytes go.
                const bytes = piece.length === piece.buffer.byteLength ? piece : piece.slice();
                this.writer.send(name, position, bytes.buffer);
                position += bytes.length;
            }
            // Rewritten from its start, or put in the place of the file the
            // folder held (a replacing run), the file must not keep a longer past.
            if (node.rewritten || node.keptFile === null) truncate[name] = node.usedBytes;
        }
        this.open = false;
        return this.writer.endRun({type: 'end', truncate});
    }

    // Gives up the writes of a run that broke off: the files stay as they were.
    abandon() {
        this.open = false;
        return this.writer.endRun({type: 'abandon'});
    }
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
