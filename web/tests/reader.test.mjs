// The reading worker's reading (web/site/reader.js), run in Node: a file is
// read into the shared chunks byte for byte, into one buffer used over and
// over where its stream is a byte stream and piece by piece where it is not,
// and a file whose length is not the one it was picked with fails the
// reading.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {CHUNK_BYTES, CHUNK_SLOTS, SharedChunks} from '../site/shared_chunks.js';
import {startWorkerModule} from './worker_module.mjs';

const READER = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'site', 'reader.js');

// reader.js as in its worker: its onmessage and the messages it posts.
async function startReader() {
    const {posted, send} = await startWorkerModule(READER);
    return {posted, onmessage: send};
}

// What the shared memory holds: each published chunk's bytes, in order, and
// whether the reading failed.
function published(shared) {
    const chunks = new SharedChunks(shared);
    const bytes = [];
    for (let index = 0; index < CHUNK_SLOTS; index++) {
        if (Atomics.load(chunks.header, index) !== index + 1) break;
        const start = index * CHUNK_BYTES;
        bytes.push(chunks.data.slice(start, start + Atomics.load(chunks.header, CHUNK_SLOTS + index)));
    }
    return {bytes, failed: chunks.failed()};
}

const length = 2 * CHUNK_BYTES + 4099;  // two whole chunks and a third begun, all in their slots
const content = Uint8Array.from({length}, (_, i) => (i * 131 + (i >> 12)) % 256);

// Blob streams are byte streams here; taking that away leaves the pieces as they come.
function withoutByteStreams(run) {
    const getReader = ReadableStream.prototype.getReader;
    ReadableStream.prototype.getReader = function (options) {
        if (options && options.mode === 'byob') throw new TypeError('not a byte stream');
        return getReader.call(this, options);
    };
    return run().finally(() => (ReadableStream.prototype.getReader = getReader));
}

describe('the reading worker', () => {
    const ways = {
        'into one buffer (a byte stream)': (run) => run(),
        'piece by piece (no byte stream)': withoutByteStreams,
    };
    for (const [way, around] of Object.entries(ways)) {
        test(`reads a file into the shared chunks byte for byte: ${way}`, () => around(async () => {
            const {posted, onmessage} = await startReader();
            const shared = SharedChunks.create();
            await onmessage({shared});
            await onmessage({file: new Blob([content])});
            assert.deepEqual([...posted], ['idle', 'reading', 'idle']);
            const {bytes, failed} = published(shared);
            assert.equal(failed, false);
            assert.deepEqual(Array.from(bytes, (chunk) => chunk.length), [CHUNK_BYTES, CHUNK_BYTES, 4099]);
            assert.ok(Buffer.concat(bytes).equals(Buffer.from(content)), 'the bytes read');
        }));

        for (const [change, size] of [['grew', length - 1], ['shrank', length + 1]]) {
            test(`a file that ${change} since it was picked fails the reading: ${way}`, () => around(async () => {
                const {onmessage} = await startReader();
                const shared = SharedChunks.create();
                await onmessage({shared});
                const blob = new Blob([content]);
                await onmessage({file: {size, stream: () => blob.stream()}});
                assert.equal(published(shared).failed, true);
            }));
        }
    }
});
