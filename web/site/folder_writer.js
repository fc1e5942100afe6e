// Writes a run's new bytes into the region files of the user's folder while
// the engine goes on converting in the run's worker (which is busy the whole
// run, so the writes cannot wait there). Each file gets one writable stream
// that keeps its existing data, opened when its first bytes arrive; the
// bytes are written at the positions they are sent with, and when the run
// ends each stream is committed (closed), unless its file failed or changed
// meanwhile (below); all are thrown away when the run was given up. A file
// whose stream fails is left as it was before the run, and the others go
// on. Each run is an object of its own (newRun), which the functions below
// are handed.
//
// A writable stream works on a copy of its file, and committing it puts
// that copy in the file's place: whatever another program wrote to the file
// since the run began would be lost. So each file's stamp (size and last
// change) as the run found it is compared with the file as it is when its
// stream is opened and again just before it is committed; a file that
// differs, or has come or gone, is left as the other program left it and
// reported as changed meanwhile. The page can take no lock: a change in the
// moment between the last look and the commit is not seen.
//
// Says {type: 'ready'} once loaded. Messages, in order, from the run's worker:
//   {type: 'begin', folder, doneParts, stamps}
//                                            doneParts: an Int32Array of shared
//                                            memory, or null; its first number
//                                            counts the pieces done with (written,
//                                            or dropped with a failed file).
//                                            stamps: {name: {size, lastModified}
//                                            or null}, each region file as the run
//                                            found it, null where there was none
//   {type: 'bytes', name, position, bytes}   bytes: an ArrayBuffer, handed over
//   {type: 'end', truncate: {name: size}}    answered {type: 'ended', failures, peakBytes}
//   {type: 'abandon'}                        answered {type: 'ended', failures: [], peakBytes}
// failures: {name, message}, and changedMeanwhile: true for a file another
// program changed. peakBytes: the most bytes of the run held here at once,
// waiting or being written (a batch is held twice while it is written: its
// pieces and the Blob made of them).

// A run, from its begin message to its end.
function newRun({folder, stamps, doneParts}) {
    return {
        folder,
        stamps: stamps || {},
        files: new Map(),  // name -> {queue, writing, handle, stamp, writable, failure}
        heldBytes: 0,
        peakBytes: 0,
        doneParts: doneParts || null,
    };
}

// The run under way; null before the first.
let current = null;

// The run's worker waits while too many pieces are on their way.
function doneWith(run, pieces) {
    if (run.doneParts === null || pieces === 0) return;
    Atomics.add(run.doneParts, 0, pieces);
    Atomics.notify(run.doneParts, 0);
}

function hold(run, bytes) {
    run.heldBytes += bytes;
    run.peakBytes = Math.max(run.peakBytes, run.heldBytes);
}

function fileNamed(run, name) {
    if (!run.files.has(name)) {
        run.files.set(name, {queue: [], writing: null, handle: null, stamp: null, writable: null, failure: null});
    }
    return run.files.get(name);
}

const CHANGED_MEANWHILE = {message: 'another program changed it while the run worked', changedMeanwhile: true};

class ChangedMeanwhile extends Error {}

function failureOf(error) {
    if (error instanceof ChangedMeanwhile) return CHANGED_MEANWHILE;
    return {message: String(error && error.message ? error.message : error)};
}

// A file's size and last change, or null for no file.
async function stampOf(handle) {
    try {
        const file = await handle.getFile();
        return {size: file.size, lastModified: file.lastModified};
    } catch (error) {
        if (error.name === 'NotFoundError') return null;
        throw error;
    }
}

async function stampIn(folder, name) {
    try {
        return await stampOf(await folder.getFileHandle(name));
    } catch (error) {
        if (error.name === 'NotFoundError') return null;
        throw error;
    }
}

function sameStamp(a, b) {
    if (a === null || b === null) return a === b;
    return a.size === b.size && a.lastModified === b.lastModified;
}

async function writableOf(run, name, file) {
    if (file.writable === null) {
        const found = run.stamps[name] ?? null;
        if (!sameStamp(await stampIn(run.folder, name), found)) throw new ChangedMeanwhile();
        file.handle = await run.folder.getFileHandle(name, {create: true});
        // A file that was not there has just been made, empty: the run's own change.
        file.stamp = found === null ? await stampOf(file.handle) : found;
        file.writable = await file.handle.createWritable({keepExistingData: true});
    }
    return file.writable;
}

// Each write costs the browser a round trip of its own (in Chromium about
// 10 ms, whatever its size): bytes are written 16 MiB at a time, the rest
// when the run ends.
const BATCH_BYTES = 16 * 1024 * 1024;

function queuedBytes(file) {
    return file.queue.reduce((sum, piece) => sum + piece.bytes.byteLength, 0);
}

// Writes what has queued up for the file; the bytes that arrive during one
// write go out together in the next.
async function drain(run, name, file) {
    while (file.queue.length > 0 && file.failure === null) {
        const batch = contiguousStart(file.queue);
        const batchBytes = batch.reduce((sum, piece) => sum + piece.bytes.byteLength, 0);
        hold(run, batchBytes);
        try {
            const writable = await writableOf(run, name, file);
            await writable.write({type: 'write', position: batch[0].position, data: new Blob(batch.map((b) => b.bytes))});
        } catch (error) {
            file.failure = failureOf(error);
        }
        hold(run, -2 * batchBytes);
        doneWith(run, batch.length);
    }
    for (const piece of file.queue) hold(run, -piece.bytes.byteLength);
    doneWith(run, file.queue.length);
    file.queue = [];
    file.writing = null;
}

// Takes from the queue the pieces that follow one another in the file.
function contiguousStart(queue) {
    let count = 1;
    while (count < queue.length &&
           queue[count].position === queue[count - 1].position + queue[count - 1].bytes.byteLength) {
        count++;
    }
    return queue.splice(0, count);
}

function take(run, name, position, bytes) {
    const file = fileNamed(run, name);
    file.queue.push({position, bytes});
    hold(run, bytes.byteLength);
    if (file.writing === null && queuedBytes(file) >= BATCH_BYTES) file.writing = drain(run, name, file);
}

// Commits the file's stream unless the file failed or another program
// changed it since the run found it; otherwise the stream is thrown away
// and the file stays as it is.
async function settle(run, name, file, size) {
    await file.writing;
    await drain(run, name, file);
    if (file.writable !== null) {
        try {
            if (file.failure === null && size !== undefined) await file.writable.truncate(size);
            if (file.failure === null && !sameStamp(await stampOf(file.handle), file.stamp)) {
                file.failure = CHANGED_MEANWHILE;
            }
            if (file.failure === null) await file.writable.close();
        } catch (error) {
            file.failure = file.failure || failureOf(error);
        }
        if (file.failure !== null) await file.writable.abort().catch(() => {});
    }
    return file.failure === null ? null : {name, ...file.failure};
}

async function end(run, truncate) {
    const failures = await Promise.all([...run.files].map(([name, file]) => settle(run, name, file, truncate[name])));
    return {type: 'ended', failures: failures.filter((failure) => failure !== null), peakBytes: run.peakBytes};
}

async function abandon(run) {
    for (const file of run.files.values()) file.failure = file.failure || {message: 'abandoned'};
    return {...await end(run, {}), failures: []};
}

onmessage = async ({data}) => {
    switch (data.type) {
        case 'begin':
            current = newRun(data);
            break;
        case 'bytes':
            take(current, data.name, data.position, data.bytes);
            break;
        case 'end':
            postMessage(await end(current, data.truncate));
            break;
        case 'abandon':
            postMessage(await abandon(current));
            break;
    }
};

postMessage({type: 'ready'});
