// Where the page is cross-origin isolated (shared memory needs it), a
// reading worker (reader.js) fetches the source ahead into shared chunks
// (shared_chunks.js) while the engine parses: the browser reads the file on
// another thread. Elsewhere each chunk is read when the engine reaches it,
// the engine waiting.
//
// The reading worker starts with the engine (so a run makes no request) and
// serves one run after another. Messages to and from it move only while
// this worker's event loop turns, so each run waits until it reads before
// the engine blocks this thread.
import {SharedChunks} from './shared_chunks.js';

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
        this.worker = new Worker(new URL('reader.js', import.meta.url), {type: 'module'});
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

// The reading worker, started once: resolves to it, or to null where there
// is none. It outlives an engine that had to be started afresh.
let readAheadStarted = null;

export function startReadAhead() {
    readAheadStarted = readAheadStarted || ReadAhead.start();
    return readAheadStarted;
}
