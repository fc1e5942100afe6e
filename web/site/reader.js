// Reads the picked source ahead of the conversion, on a thread of its own,
// into chunks of memory shared with the converting worker: the browser
// reads the file while the engine parses what came before. Started with
// the engine, and only where the page is cross-origin isolated (shared
// memory needs it).
'use strict';

importScripts('shared_chunks.js');

let chunks = null;

async function readAhead(file) {
    try {
        for (let index = 0; index * CHUNK_BYTES < file.size; index++) {
            if (!chunks.waitUntilFree(index)) return;
            const start = index * CHUNK_BYTES;
            const bytes = new Uint8Array(await file.slice(start, start + CHUNK_BYTES).arrayBuffer());
            if (chunks.stopped()) return;
            // A file that shrank since it was picked reads short.
            if (bytes.length !== Math.min(CHUNK_BYTES, file.size - start)) throw new Error('the source changed');
            chunks.fill(index, bytes);
        }
    } catch (error) {
        chunks.fail();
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
