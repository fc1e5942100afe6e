// Where the page is cross-origin isolated, a second worker takes a run's
// full parts off the engine's worker: the part keeper (part_keeper.js).
// Every 1 MiB part that fills up is copied into a slot of a small ring of
// shared memory, and the engine's worker goes on with the same part's
// memory; the keeper empties each slot on its own thread. With a folder on
// disk (disk_files.js) it writes the part there: a write of 1 MiB to the
// origin-private file system took 2 ms on the project's machines, over a
// third of a 100 MiB run when the engine's worker wrote its parts itself.
// Without one it copies the part into memory of its own: memory that a
// process takes for the first time is what costs there (the system hands
// it out page by page: 3-8 ms per MiB on the project's 2-core machines,
// against 0.1 ms to copy a MiB into memory taken before). So once a source
// is picked and the run is to keep its files in memory, the keeper takes
// spare parts ahead, as many as the source has bytes, while the user
// moves to Convert (prepare), and the run's parts go into them; parts the
// run did not use, or that no run used for a minute, are let go. At the
// run's end the keeper hands the parts it holds over uncopied, then
// closes the files on disk, and the run hands the page a File per file on
// disk, or the parts.
//
// The ring: a header of numbers, a window for bytes read back, and
// KEEPER_SLOTS slots of a part each. The engine's worker fills a free slot
// and counts an event; the keeper empties the slots in order, and answers
// a request to read bytes back (a region file rewritten or read where the
// run's bytes stand, which appending never needs) once it holds them.
// Either side waits (Atomics.wait) only for the other.
import {PART_BYTES, PartedFile, filesIn} from './parted_files.js';

// The keeper takes new memory for each part at an uneven pace (1-8 ms per
// MiB): four slots let the engine go on through its slow moments, where
// with two it waited (a private window's run 1.16 s against 0.91 s).
export const KEEPER_SLOTS = 4;
// The header, as 32-bit numbers.
export const KEEPER_EVENTS = 0;  // counted up by the engine's worker at every slot filled and request
export const KEEPER_ENDED = 1;  // 1 once the run has ended: the keeper hands its parts over
export const KEEPER_REQUEST = 2;  // 0 none, 1 asked, 2 answered, 3 not held
export const KEEPER_REQUEST_FILE = 3;
export const KEEPER_REQUEST_LENGTH = 4;
export const KEEPER_HELD_PARTS = 5;  // the parts the keeper holds in memory, set by the keeper
export const KEEPER_SPARE_PARTS = 6;  // the spare parts it holds unused, set by the keeper
// Per slot: 0 free, 1 full; the file's index; the part's index in the file; its length.
const SLOT_FIELDS = 4;
const SLOTS_FROM = 7;
export const slotState = (slot) => SLOTS_FROM + SLOT_FIELDS * slot;
export const slotFile = (slot) => slotState(slot) + 1;
export const slotPart = (slot) => slotState(slot) + 2;
export const slotLength = (slot) => slotState(slot) + 3;
const HEADER_INTS = SLOTS_FROM + SLOT_FIELDS * KEEPER_SLOTS;
// The request's position, as a 64-bit number after the 32-bit ones.
const REQUEST_FROM_AT = 8 * Math.ceil((4 * HEADER_INTS) / 8);
const HEADER_BYTES = REQUEST_FROM_AT + 8;
// Where the window for bytes read back and each slot begin.
export const WINDOW_AT = 64 * Math.ceil(HEADER_BYTES / 64);
export const slotAt = (slot) => WINDOW_AT + PART_BYTES * (1 + slot);
export const KEEPER_BYTES = slotAt(KEEPER_SLOTS);
// A side that went to sleep just before the other looked looks again after this long.
export const KEEPER_WAIT_MS = 50;
// The keeper empties a slot or answers a request in a few milliseconds; one
// that has not in this long has stopped (its worker died), and the run no
// longer counts on it.
export const KEEPER_ANSWER_MS = 5000;

// Waits while header[index] holds value, answerMs at most; true once it
// holds another.
function waitWhile(header, index, value, answerMs) {
    const giveUpAt = performance.now() + answerMs;
    while (Atomics.load(header, index) === value) {
        if (performance.now() >= giveUpAt) return false;
        Atomics.wait(header, index, value, KEEPER_WAIT_MS);
    }
    return true;
}

// The views both sides use on the ring.
export function keeperViews(shared) {
    return {
        header: new Int32Array(shared, 0, HEADER_INTS),
        requestFrom: new Float64Array(shared, REQUEST_FROM_AT, 1),
        bytes: new Uint8Array(shared),
    };
}

// The keeper, started with the engine where the page is cross-origin
// isolated (a worker started later would be a request during a run).
export class PartKeeper {
    // Resolves to the keeper once it has started, or to null where the page
    // cannot share memory; never rejects.
    static load() {
        if (!self.crossOriginIsolated || typeof SharedArrayBuffer !== 'function' || typeof Worker !== 'function') {
            return Promise.resolve(null);
        }
        return new Promise((resolve) => {
            const worker = new Worker(new URL('part_keeper.js', import.meta.url), {type: 'module'});
            worker.onerror = () => resolve(null);
            const shared = new SharedArrayBuffer(KEEPER_BYTES);
            worker.onmessage = ({data}) => {
                if (data.type !== 'ready') return;
                worker.onmessage = null;
                resolve(new PartKeeper(worker, shared));
            };
            // The keeper touches the ring once, so that no run pays for its first use.
            worker.postMessage({type: 'ring', shared});
        });
    }

    constructor(worker, shared, {answerMs = KEEPER_ANSWER_MS} = {}) {
        this.worker = worker;
        this.shared = shared;
        this.views = keeperViews(shared);
        this.answerMs = answerMs;
        // Resolves once the keeper is done with the last run (its parts
        // handed over, its files closed).
        this.idle = Promise.resolve();
        // True once the keeper has not answered in time: no run uses it again.
        this.stopped = false;
        // The run the keeper's answers are for.
        this.run = null;
        this.onPrepared = () => {};
        worker.onmessage = ({data}) => {
            if (data.type === 'prepared') this.onPrepared(data.parts);
            else if (this.run !== null) this.run.hear(data);
        };
        worker.onerror = () => this.run !== null && this.run.giveUp();
    }

    // A source of sourceBytes is picked and its run will keep its files in
    // memory: the keeper takes spare parts for them ahead, between tasks
    // (a run that begins stops it). Resolves to the spare parts it then
    // holds; never, when a run stopped it.
    prepare(sourceBytes) {
        if (this.stopped) return Promise.resolve(0);
        return new Promise((resolve) => {
            this.onPrepared = resolve;
            this.worker.postMessage({type: 'prepare', bytes: sourceBytes});
        });
    }

    // Resolves to a run whose named files' full parts go to the keeper,
    // once the keeper has handed over the last run's and opened the files:
    // handles, their FileSystemFileHandles on disk in the same order, or
    // null to keep them in memory (as the keeper also does when it cannot
    // open them).
    async beginRun(names, handles = null) {
        await this.idle;
        const run = new KeeperRun(this, names, handles);
        const answerTimer = setTimeout(() => run.keeperStopped(), this.answerMs);
        run.onDisk = await run.opened;
        clearTimeout(answerTimer);
        return run;
    }
}

// The sink of one run's full parts (parted_files.js) kept by the keeper.
export class KeeperRun {
    constructor(keeper, names, handles) {
        const {header} = keeper.views;
        for (let i = 0; i < header.length; i++) Atomics.store(header, i, 0);
        this.keeper = keeper;
        this.names = names;
        this.handles = handles;
        // Whether the keeper writes the files to disk (PartKeeper.beginRun).
        this.onDisk = false;
        this.nextSlot = 0;
        this.sentBytes = 0;
        this.ended = false;
        let opened = null;
        // Resolves to true once the keeper has opened the files on disk,
        // to false when it keeps them in memory or broke.
        this.opened = new Promise((resolve) => {
            opened = resolve;
        });
        let closed = null;
        // Resolves once the keeper has closed the files on disk, after
        // handing them over (or broke).
        this.closed = new Promise((resolve) => {
            closed = resolve;
        });
        // Per named file {written, parts} once the run has ended (the
        // bytes on disk, the parts after them in memory), or null when the
        // keeper broke or did not answer.
        this.handedOver = new Promise((resolve) => {
            this.hear = (data) => {
                if (data.type === 'opened') opened(data.onDisk);
                if (data.type === 'kept') resolve(data.files);
                if (data.type === 'closed') closed();
            };
            this.giveUp = () => {
                opened(false);
                resolve(null);
                closed();
            };
        });
        keeper.idle = this.closed;
        keeper.run = this;
        keeper.worker.postMessage({type: 'begin', names, handles});
    }

    // Copies part into the next slot once it is free; the part's memory
    // then takes the file's next bytes. A keeper that stopped takes no
    // more: the parts stay with the file, and those it took are missed at
    // the run's end (finish throws).
    take(node, part) {
        const file = this.names.indexOf(node.name);
        if (this.ended || this.keeper.stopped || file === -1 || node.keptBytes !== 0) return false;
        const {header, bytes} = this.keeper.views;
        const slot = this.nextSlot;
        if (!waitWhile(header, slotState(slot), 1, this.keeper.answerMs)) {
            this.keeperStopped();
            return false;
        }
        bytes.set(part, slotAt(slot));
        header[slotFile(slot)] = file;
        header[slotPart(slot)] = node.sentBytes / PART_BYTES;
        header[slotLength(slot)] = part.length;
        Atomics.store(header, slotState(slot), 1);
        this.nextSlot = (slot + 1) % KEEPER_SLOTS;
        this.sentBytes += part.length;
        this.countEvent();
        return true;
    }

    countEvent() {
        const {header} = this.keeper.views;
        Atomics.add(header, KEEPER_EVENTS, 1);
        Atomics.notify(header, KEEPER_EVENTS);
    }

    // Bytes from position from up to to of node's file, asked of the keeper
    // a window at a time.
    readBack(node, from, to) {
        const file = this.names.indexOf(node.name);
        if (this.ended || this.keeper.stopped || file === -1) throw new Error('those bytes are not kept');
        const {header, requestFrom, bytes} = this.keeper.views;
        const copy = new Uint8Array(to - from);
        for (let at = from; at < to; at += PART_BYTES) {
            const length = Math.min(PART_BYTES, to - at);
            requestFrom[0] = at;
            header[KEEPER_REQUEST_FILE] = file;
            header[KEEPER_REQUEST_LENGTH] = length;
            Atomics.store(header, KEEPER_REQUEST, 1);
            this.countEvent();
            if (!waitWhile(header, KEEPER_REQUEST, 1, this.keeper.answerMs)) {
                this.keeperStopped();
                throw new Error('the part keeper does not answer');
            }
            const answer = Atomics.load(header, KEEPER_REQUEST);
            Atomics.store(header, KEEPER_REQUEST, 0);
            if (answer !== 2) throw new Error('those bytes are not kept');
            copy.set(bytes.subarray(WINDOW_AT, WINDOW_AT + length), at - from);
        }
        return copy;
    }

    // After the run: as DiskRun.finish (disk_files.js), each named file
    // that holds bytes as {name, file} when the keeper wrote all of it to
    // disk, as {name, pieces} otherwise: what the keeper has on disk (a
    // File's slice) and in memory, then the parts held here; and the
    // buffers to transfer with them.
    async finish(FS, outputDir, names) {
        const found = filesIn(FS, outputDir, names);
        // On disk, each file's tail follows its full parts there.
        const tailSent = new Set(found.filter(({node}) => this.onDisk && node.usedBytes > 0 && node.parts.length === 0 &&
                                                          this.take(node, node.tail.subarray(0, node.tailUsed))));
        const kept = await this.end();
        const handed = found.filter(({node}) => node.usedBytes > 0).map((entry) => {
            const index = this.names.indexOf(entry.name);
            const sent = entry.node.sentBytes + (tailSent.has(entry) ? entry.node.tailUsed : 0);
            const {written, parts} = (kept === null ? null : kept[index]) || {written: 0, parts: []};
            // A file begun again (rewritten) sent its parts anew from its
            // first one: what the keeper has past what it sent since is stale.
            const onDisk = Math.min(written, sent);
            const keptParts = parts.slice(0, Math.ceil((sent - onDisk) / PART_BYTES));
            if (onDisk + keptParts.reduce((sum, part) => sum + part.length, 0) !== sent) {
                throw new Error(`${entry.name}: the keeper lost bytes`);
            }
            return {...entry, index, onDisk, keptParts, held: tailSent.has(entry) ? [] : PartedFile.pieces(entry.node)};
        });
        const diskFiles = await Promise.all(handed.map(({index, onDisk}) => (onDisk > 0 ? this.fileOnDisk(index) : null)));
        const files = [];
        const transfer = [];
        for (const [i, {name, node, onDisk, keptParts, held}] of handed.entries()) {
            const diskFile = diskFiles[i];
            if (onDisk === node.usedBytes && diskFile.size === onDisk) {
                files.push({name, file: diskFile});
            } else {
                const pieces = [...keptParts, ...held];
                files.push({name, pieces: [...(diskFile ? [diskFile.slice(0, onDisk)] : []), ...pieces]});
                for (const piece of pieces) transfer.push(piece.buffer);
            }
        }
        for (const {path} of found) FS.unlink(path);
        return {files, transfer};
    }

    // The File of the run's file index on disk. The keeper hands the files
    // over before it closes them (closing four files of a 100 MiB run took
    // 30 ms), and a File of a file still open reads as it stands; a
    // browser that gives none while a sync access handle is open is asked
    // again once the keeper has closed it.
    async fileOnDisk(index) {
        try {
            return await this.handles[index].getFile();
        } catch (error) {
            await this.closed;
            return this.handles[index].getFile();
        }
    }

    // The run takes no more parts; resolves to the keeper's parts per file
    // (null when the keeper broke or does not answer).
    end() {
        if (!this.ended) {
            this.ended = true;
            Atomics.store(this.keeper.views.header, KEEPER_ENDED, 1);
            this.countEvent();
            if (this.keeper.stopped) {
                this.giveUp();
            } else {
                const answerTimer = setTimeout(() => this.keeperStopped(), this.keeper.answerMs);
                this.handedOver.then(() => clearTimeout(answerTimer));
            }
        }
        return this.handedOver;
    }

    keeperStopped() {
        this.keeper.stopped = true;
        this.giveUp();
    }

    // The bytes the keeper took and did not keep in memory.
    bytesOnDisk() {
        return this.onDisk ? this.sentBytes - this.bytesHeld() : 0;
    }

    // The memory the run's parts take in the keeper, its ring and the spare
    // parts it has not used included.
    bytesInMemory() {
        const held = this.bytesHeld();  // once the keeper has emptied the slots
        const spare = Atomics.load(this.keeper.views.header, KEEPER_SPARE_PARTS) * PART_BYTES;
        return (this.onDisk ? held : this.sentBytes) + spare + KEEPER_BYTES;
    }

    // The bytes the keeper holds in memory once it has taken every part
    // sent (it does in a few milliseconds; a keeper that stopped holds
    // what it had).
    bytesHeld() {
        const {header} = this.keeper.views;
        for (let slot = 0; slot < KEEPER_SLOTS && !this.keeper.stopped; slot++) {
            if (!waitWhile(header, slotState(slot), 1, this.keeper.answerMs)) this.keeperStopped();
        }
        return Math.min(this.sentBytes, Atomics.load(header, KEEPER_HELD_PARTS) * PART_BYTES);
    }
}
