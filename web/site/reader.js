// Reads the picked source ahead of the conversion, on a thread of its own,
// into chunks of memory shared with the converting worker: the browser
// reads the file while the engine parses what came before. Started with
// the engine, and only where the page is cross-origin isolated (shared
// memory needs it).
import {CHUNK_BYTES, READER_PIECE_BYTES, SharedChunks} from './shared_chunks.js';

let chunks = null;

// The file's stream, read into one buffer of ours used over and over where
// the browser offers it as a byte stream (a "bring your own buffer"
// reader); otherwise each piece comes in an array of its own. New memory
// costs the system more than the copy (on some machines as much as the
// reading itself): reading 100 MiB into the one buffer took 360-720 ms
// here, against 620-930 ms for pieces in memory of their own.
function pieceReader(file) {
    const stream = file.stream();
    let reader;
    try {
        reader = stream.getReader({mode: 'byob'});
    } catch (error) {
        return stream.getReader();
    }
    let buffer = new ArrayBuffer(READER_PIECE_BYTES);
    return {
        async read() {
            const result = await reader.read(new Uint8Array(buffer));
            if (result.value) buffer = result.value.buffer;
            return result;
        },
        cancel: () => reader.cancel(),
    };
}

// The file is read as a stream, each piece copied into the slot of the
// chunk being filled. (Reading each chunk whole into an array of its own
// touches fresh memory for every byte of the source, which costs about as
// much again as the reading.)
async function readAhead(file) {
    const reader = pieceReader(file);
    let index = 0;
    let slot = null;  // the free slot being filled with chunk index
    let filled = 0;
    let total = 0;
    try {
        for (;;) {
            const {done, value} = await reader.read();
            if (chunks.stopped()) return;
            if (done) break;
            total += value.length;
            // A file that grew since it was picked reads long.
            if (total > file.size) throw new Error('the source changed');
            for (let from = 0; from < value.length;) {
                if (slot === null) {
                    if (!chunks.waitUntilFree(index)) return;
                    slot = chunks.slotFor(index);
                    filled = 0;
                }
                const count = Math.min(value.length - from, CHUNK_BYTES - filled);
                slot.set(value.subarray(from, from + count), filled);
                filled += count;
                from += count;
                if (filled === CHUNK_BYTES) {
                    chunks.publish(index++, filled);
                    slot = null;
                }
            }
        }
        // A file that shrank since it was picked reads short.
        if (total !== file.size) throw new Error('the source changed');
        if (slot !== null) chunks.publish(index, filled);
    } catch (error) {
        chunks.fail();
    } finally {
        reader.cancel().catch(() => {});
    }
}

// First the shared memory, then one file per run. The converting worker
// waits for "reading" before it blocks, and for "idle" before the next run.
onmessage = async ({data}) => {
    if (data.shared) {
        chunks = new SharedChunks(data.shared);
    } else {
        postMessage('reading');
        await readAhead(data.file);
    }
    postMessage('idle');
};
