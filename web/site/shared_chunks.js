// A few chunks of the source in memory shared by two workers: the reading
// worker fills a free slot with the next chunk, the converting worker takes
// the chunks in order and frees each slot once it has read past it. Either
// side waits (Atomics.wait) only for the other; workers may block, pages
// may not.
// Four chunks of 2 MiB keep 6-8 MiB read ahead, as fast as four of 4 MiB
// (the reading worker outruns the engine either way) in half the memory.
export const CHUNK_BYTES = 2 * 1024 * 1024;
export const CHUNK_SLOTS = 4;
// The reading worker takes the file's stream a piece of this size at a time.
export const READER_PIECE_BYTES = 1024 * 1024;
// The header: per slot, the number (index + 1) of the chunk it holds, 0 when
// free; then per slot the length of that chunk; then whether reading failed
// and whether the run has ended (the reader stops).
const HEADER_INTS = 2 * CHUNK_SLOTS + 2;
const HEADER_BYTES = 64;
const FAILED = 2 * CHUNK_SLOTS;
const STOPPED = FAILED + 1;
// A failure or the end is flagged apart from the slots, so a side that went
// to sleep just before it looks again after this long.
const WAIT_MS = 50;

export class SharedChunks {
    static create() {
        return new SharedArrayBuffer(HEADER_BYTES + CHUNK_SLOTS * CHUNK_BYTES);
    }

    constructor(shared) {
        this.header = new Int32Array(shared, 0, HEADER_INTS);
        this.data = new Uint8Array(shared, HEADER_BYTES);
    }

    // Every slot free, nothing failed: for a new run (its reading worker
    // not started yet, the last one ended).
    reset() {
        for (let i = 0; i < HEADER_INTS; i++) Atomics.store(this.header, i, 0);
    }

    // The reading side: waits until chunk index has a slot to go to; false
    // when the run has ended or reading failed.
    waitUntilFree(index) {
        const slot = index % CHUNK_SLOTS;
        for (;;) {
            if (this.failed() || this.stopped()) return false;
            const held = Atomics.load(this.header, slot);
            if (held === 0) return true;
            Atomics.wait(this.header, slot, held, WAIT_MS);
        }
    }

    // The free slot chunk index goes to, to be filled and then published.
    slotFor(index) {
        const start = (index % CHUNK_SLOTS) * CHUNK_BYTES;
        return this.data.subarray(start, start + CHUNK_BYTES);
    }

    publish(index, length) {
        const slot = index % CHUNK_SLOTS;
        Atomics.store(this.header, CHUNK_SLOTS + slot, length);
        Atomics.store(this.header, slot, index + 1);
        Atomics.notify(this.header, slot);
    }

    fail() {
        this.flag(FAILED);
    }

    failed() {
        return Atomics.load(this.header, FAILED) === 1;
    }

    // The converting side, once its run has ended.
    stop() {
        this.flag(STOPPED);
    }

    stopped() {
        return Atomics.load(this.header, STOPPED) === 1;
    }

    flag(which) {
        Atomics.store(this.header, which, 1);
        for (let slot = 0; slot < CHUNK_SLOTS; slot++) Atomics.notify(this.header, slot);
    }

    // The converting side: the bytes of chunk index (a view of the shared
    // memory), once they are there; null when reading failed.
    take(index) {
        const slot = index % CHUNK_SLOTS;
        for (;;) {
            const held = Atomics.load(this.header, slot);
            if (held === index + 1) {
                const start = slot * CHUNK_BYTES;
                return this.data.subarray(start, start + Atomics.load(this.header, CHUNK_SLOTS + slot));
            }
            if (this.failed()) return null;
            Atomics.wait(this.header, slot, held, WAIT_MS);
        }
    }

    release(index) {
        const slot = index % CHUNK_SLOTS;
        if (Atomics.compareExchange(this.header, slot, index + 1, 0) === index + 1) {
            Atomics.notify(this.header, slot);
        }
    }
}
