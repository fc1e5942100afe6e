// The part keeper (kept_parts.js): takes a run's full parts off the engine's
// worker while it converts. It empties the ring's slots in order and, where
// the run hands it the files on disk, writes each part at its file's end
// through a sync access handle of its own; otherwise, or from a write that
// failed on (the disk or the site's quota full), it keeps the file's parts
// in memory of its own. It answers requests to read bytes back, and when
// the run has ended closes the files and hands the parts over, uncopied.
//
// Messages from the run's worker:
//   {type: 'ring', shared}   the ring, once: touched, then answered {type: 'ready'}
//   {type: 'prepare', bytes} a source of that many bytes is picked, its run
//                            to keep its files in memory: spare parts are
//                            taken for them (kept_parts.js), then answered
//                            {type: 'prepared', parts} with the spare
//                            parts held
//   {type: 'begin', names, handles}
//                            a run of the named files; handles: their
//                            FileSystemFileHandles on disk, in the same
//                            order, or null to keep them in memory. Once the
//                            files are opened the keeper answers
//                            {type: 'opened', onDisk} and works until the run
//                            has ended, then answers {type: 'kept', files}:
//                            per name {written, parts}: the bytes written to
//                            disk from the file's start, and the parts that
//                            follow them in memory (ArrayBuffers' views,
//                            handed over); then closes the files on disk
//                            and answers {type: 'closed'}
import {PART_BYTES} from './parted_files.js';
import {
    KEEPER_ENDED, KEEPER_EVENTS, KEEPER_HELD_PARTS, KEEPER_REQUEST, KEEPER_REQUEST_FILE, KEEPER_REQUEST_LENGTH,
    KEEPER_SLOTS, KEEPER_SPARE_PARTS, KEEPER_WAIT_MS, WINDOW_AT, keeperViews, slotAt, slotFile, slotLength, slotPart,
    slotState,
} from './kept_parts.js';

// Spare parts are taken for at most this many bytes; a larger run takes
// the rest as it goes.
const SPARE_BYTES_AT_MOST = 256 * 1024 * 1024;
// Taken this many at a time between tasks, so that a run asked for
// meanwhile waits a few milliseconds at most.
const SPARE_PARTS_PER_TASK = 4;
// Spare parts no run has used in this long are let go.
const SPARE_KEPT_MS = 60 * 1000;

let views = null;

// Parts taken ahead of a run, each written over once so that its memory is
// the keeper's already.
const spare = {
    parts: [],
    // Counted up at every prepare and run: a preparation that sees another
    // number stops.
    generation: 0,
    letGoTimer: null,

    async prepare(bytes) {
        const generation = ++this.generation;
        const wanted = Math.ceil(Math.min(bytes, SPARE_BYTES_AT_MOST) / PART_BYTES);
        this.parts.length = Math.min(this.parts.length, wanted);
        while (this.parts.length < wanted && generation === this.generation) {
            for (let i = 0; i < SPARE_PARTS_PER_TASK && this.parts.length < wanted; i++) {
                this.parts.push(new Uint8Array(PART_BYTES).fill(0));
            }
            await new Promise((resolve) => setTimeout(resolve, 0));
        }
        if (generation !== this.generation) return;
        clearTimeout(this.letGoTimer);
        this.letGoTimer = setTimeout(() => this.letGo(), SPARE_KEPT_MS);
        postMessage({type: 'prepared', parts: this.parts.length});
    },

    // A run begins: no more are taken.
    stopPreparing() {
        this.generation++;
        clearTimeout(this.letGoTimer);
    },

    // A copy of bytes, in a spare part where one fits.
    copyOf(bytes) {
        const part = bytes.length === PART_BYTES ? this.parts.pop() : undefined;
        if (part === undefined) return bytes.slice();
        part.set(bytes);
        return part;
    },

    letGo() {
        this.parts = [];
    },
};

// One file of the run: written, the bytes on disk from its start (access,
// its sync access handle, or null); parts, those held in memory after them.
class KeptFile {
    constructor(access) {
        this.access = access;
        this.written = 0;
        this.parts = [];
    }

    // The part at index in the file arrives: one sent before it again (a
    // file begun anew) drops what it had from there.
    take(index, bytes) {
        const at = index * PART_BYTES;
        if (at < this.written) this.cutTo(at);
        this.parts.length = Math.min(this.parts.length, Math.max(0, index - this.written / PART_BYTES));
        if (this.parts.length === 0 && this.writeAtEnd(bytes)) return;
        this.parts.push(spare.copyOf(bytes));
    }

    // Writes bytes after those on disk; false when the disk takes them not
    // (they and every later part then stay in memory).
    writeAtEnd(bytes) {
        if (this.access === null) return false;
        try {
            if (this.access.write(bytes, {at: this.written}) === bytes.length) {
                this.written += bytes.length;
                return true;
            }
        } catch (error) {
            // As a short write: below.
        }
        this.cutTo(this.written);
        this.close();
        return false;
    }

    cutTo(bytes) {
        this.written = bytes;
        if (this.access === null) return;
        try {
            this.access.truncate(bytes);
        } catch (error) {
            // What lies past written is never read.
        }
    }

    // Copies length bytes from position from into to; false when the file
    // does not hold them all.
    read(from, length, to) {
        const held = this.written + this.parts.reduce((sum, part) => sum + part.length, 0);
        if (from + length > held) return false;
        let at = from;
        if (at < this.written) {
            const count = Math.min(length, this.written - at);
            if (this.access.read(to.subarray(0, count), {at}) !== count) return false;
            at += count;
        }
        while (at < from + length) {
            const part = this.parts[Math.floor((at - this.written) / PART_BYTES)];
            const start = (at - this.written) % PART_BYTES;
            const count = Math.min(part.length - start, from + length - at);
            if (count <= 0) return false;
            to.set(part.subarray(start, start + count), at - from);
            at += count;
        }
        return true;
    }

    close() {
        if (this.access === null) return;
        try {
            this.access.close();
        } catch (error) {
            // Closed already.
        }
        this.access = null;
    }
}

// Answers a request for bytes of a file.
function answer(files) {
    const {header, requestFrom, bytes} = views;
    const file = files[header[KEEPER_REQUEST_FILE]];
    const length = header[KEEPER_REQUEST_LENGTH];
    let held = false;
    try {
        held = file !== undefined && file.read(requestFrom[0], length, bytes.subarray(WINDOW_AT, WINDOW_AT + length));
    } catch (error) {
        // Not held, as far as the run can tell.
    }
    Atomics.store(header, KEEPER_REQUEST, held ? 2 : 3);
    Atomics.notify(header, KEEPER_REQUEST);
}

function keepRun(files) {
    const {header, bytes} = views;
    Atomics.store(header, KEEPER_SPARE_PARTS, spare.parts.length);
    let slot = 0;
    // Empties the full slots, in order.
    const takeSlots = () => {
        while (Atomics.load(header, slotState(slot)) === 1) {
            const at = slotAt(slot);
            files[header[slotFile(slot)]].take(header[slotPart(slot)], bytes.subarray(at, at + header[slotLength(slot)]));
            Atomics.store(header, KEEPER_HELD_PARTS, files.reduce((sum, file) => sum + file.parts.length, 0));
            Atomics.store(header, KEEPER_SPARE_PARTS, spare.parts.length);
            Atomics.store(header, slotState(slot), 0);
            Atomics.notify(header, slotState(slot));
            slot = (slot + 1) % KEEPER_SLOTS;
        }
    };
    for (;;) {
        const events = Atomics.load(header, KEEPER_EVENTS);
        takeSlots();
        if (Atomics.load(header, KEEPER_REQUEST) === 1) {
            // The parts filled before the request was made are taken first.
            takeSlots();
            answer(files);
        }
        if (Atomics.load(header, KEEPER_ENDED) === 1) {
            takeSlots();
            break;
        }
        Atomics.wait(header, KEEPER_EVENTS, events, KEEPER_WAIT_MS);
    }
    spare.letGo();
    const kept = files.map(({written, parts}) => ({written, parts}));
    postMessage({type: 'kept', files: kept}, kept.flatMap(({parts}) => parts.map((part) => part.buffer)));
    // Closed once handed over: closing writes the files out, which the
    // run need not wait for.
    for (const file of files) file.close();
    postMessage({type: 'closed'});
}

// The run's files on disk, emptied; all kept in memory when any cannot be
// opened (another run's handle still open on it).
async function openFiles(handles) {
    const accesses = [];
    try {
        for (const handle of handles) {
            const access = await handle.createSyncAccessHandle();
            accesses.push(access);
            access.truncate(0);
        }
        return accesses;
    } catch (error) {
        for (const access of accesses) access.close();
        return null;
    }
}

onmessage = async ({data}) => {
    if (data.type === 'ring') {
        views = keeperViews(data.shared);
        views.bytes.fill(0);
        postMessage({type: 'ready'});
    } else if (data.type === 'prepare') {
        spare.prepare(data.bytes);
    } else if (data.type === 'begin') {
        spare.stopPreparing();
        const accesses = data.handles === null ? null : await openFiles(data.handles);
        postMessage({type: 'opened', onDisk: accesses !== null});
        keepRun(data.names.map((name, i) => new KeptFile(accesses === null ? null : accesses[i])));
    }
};
