// Where the page is cross-origin isolated (shared memory needs it), a
// reading worker (reader.js) fetches the source ahead into shared chunks
// (shared_chunks.js) while the engine parses: the browser reads the file on
// another thread. Elsewhere each chunk is read when the engine reaches it,
// the engine waiting.
//
// The reading worker starts with the engine (so a run makes no request) and
// serves one file after another. Messages to and from it move only while
// this worker's event loop turns, so each run waits until it reads before
// the engine blocks this thread.
//
// A source picked is read from the pick on, as far as the chunks hold: a
// run of that pick then finds its first chunks read and the browser's
// reading of the file under way, where a run of another file, or none
// within PREPARED_FOR_MS, lets that reading go. No memory is taken for it
// beyond the chunks every run uses.
import {SharedChunks} from './shared_chunks.js';

export const PREPARED_FOR_MS = 60 * 1000;

// Whether file can still be read as it was picked: the browser refuses a
// read of a file changed since. A reading begun at the pick has opened the
// file already and would not notice.
async function readableAsPicked(file) {
    try {
        await file.slice(0, 1).arrayBuffer();
        return true;
    } catch (error) {
        return false;
    }
}

export class ReadAhead {
    static start() {
        if (!self.crossOriginIsolated || typeof SharedArrayBuffer !== 'function' || typeof Worker !== 'function') {
            return Promise.resolve(null);
        }
        const readAhead = new ReadAhead(new Worker(new URL('reader.js', import.meta.url), {type: 'module'}));
        return readAhead.idle.then(() => (readAhead.broken ? null : readAhead));
    }

    // worker: the reading worker (reader.js), just started.
    constructor(worker) {
        this.shared = SharedChunks.create();
        this.chunks = new SharedChunks(this.shared);
        this.broken = false;
        this.worker = worker;
        this.idle = new Promise((resolve) => (this.onIdle = resolve));
        this.onReading = () => {};
        // The reading begun for a pick, {pick, letGoTimer}, until a run takes it or lets it go.
        this.prepared = null;
        // prepare and begin take turns, each in the order asked.
        this.lastTurn = Promise.resolve();
        this.worker.onmessage = ({data}) => (data === 'idle' ? this.onIdle() : this.onReading());
        this.worker.onerror = () => {
            this.broken = true;
            this.onIdle();
            this.onReading();
        };
        this.worker.postMessage({shared: this.shared});
    }

    // Begins reading file, picked as pick, before a run asks for it.
    prepare(file, pick) {
        return this.inTurn(async () => {
            if (this.prepared !== null && this.prepared.pick === pick) return;
            await this.letGoOfPrepared();
            if (!(await this.startReading(file))) return;
            const prepared = {pick, letGoTimer: null};
            prepared.letGoTimer = setTimeout(() => this.inTurn(async () => {
                if (this.prepared === prepared) await this.letGoOfPrepared();
            }), PREPARED_FOR_MS);
            this.prepared = prepared;
        });
    }

    // The reading of file for a run: the one begun when it was picked as
    // pick (null: not known to be a pick) where that is still good, or one
    // begun now. False when the reading worker cannot take it.
    begin(file, pick) {
        return this.inTurn(async () => {
            const prepared = this.prepared;
            if (prepared !== null && pick !== null && prepared.pick === pick && !this.chunks.failed() &&
                (await readableAsPicked(file))) {
                clearTimeout(prepared.letGoTimer);
                this.prepared = null;
                return !this.broken;
            }
            await this.letGoOfPrepared();
            return this.startReading(file);
        });
    }

    // The run has ended: the reading worker stops where it is.
    end() {
        this.chunks.stop();
    }

    inTurn(task) {
        const done = this.lastTurn.then(task);
        this.lastTurn = done.catch(() => {});
        return done;
    }

    async letGoOfPrepared() {
        if (this.prepared === null) return;
        clearTimeout(this.prepared.letGoTimer);
        this.prepared = null;
        this.chunks.stop();
        await this.idle;
    }

    // Hands file to the reading worker once it is idle; false when it cannot take it.
    async startReading(file) {
        await this.idle;
        if (this.broken) return false;
        this.chunks.reset();
        this.idle = new Promise((resolve) => (this.onIdle = resolve));
        const reading = new Promise((resolve) => (this.onReading = resolve));
        this.worker.postMessage({file});
        await reading;
        return !this.broken;
    }
}

// The reading worker, started once: resolves to it, or to null where there
// is none. It outlives an engine that had to be started afresh.
let readAheadStarted = null;

export function startReadAhead() {
    readAheadStarted = readAheadStarted || ReadAhead.start();
    return readAheadStarted;
}
