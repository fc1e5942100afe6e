// The reading worker's reading (web/site/reader.js), run in Node: a file is
// read into the shared chunks byte for byte, into one buffer used over and
// over where its stream is a byte stream and piece by piece where it is not,
// and a file whose length is not the one it was picked with fails the
// reading.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {describe, test} from 'node:test';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import vm from 'node:vm';

const SITE_SOURCES = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'site');

// reader.js in a context of its own, as in its worker; returns its
// onmessage and the messages it posts.
function startReader() {
    const posted = [];
    const context = vm.createContext({
        console,
        postMessage: (message) => posted.push(message),
        importScripts: (...names) => {
            for (const name of names) vm.runInContext(readFileSync(join(SITE_SOURCES, name), 'utf8'), context);
        },
    });
    vm.runInContext(readFileSync(join(SITE_SOURCES, 'reader.js'), 'utf8'), context);
    return {context, posted, onmessage: (data) => context.onmessage({data})};
}

// What the shared memory holds: each published chunk's bytes, in order, and
// whether the reading failed.
function published(context, shared) {
    return vm.runInContext(`(() => {
        const chunks = new SharedChunks(shared);
        const bytes = [];
        for (let index = 0; index < CHUNK_SLOTS; index++) {
            if (Atomics.load(chunks.header, index) !== index + 1) break;
            const start = index * CHUNK_BYTES;
            bytes.push(chunks.data.slice(start, start + Atomics.load(chunks.header, CHUNK_SLOTS + index)));
        }
        return {bytes, failed: chunks.failed()};
    })()`, Object.assign(context, {shared}));
}

const length = 10 * 1024 * 1024 + 4099;  // two whole chunks of 4 MiB and a third begun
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
            const {context, posted, onmessage} = startReader();
            const shared = vm.runInContext('SharedChunks.create()', context);
            await onmessage({shared});
            await onmessage({file: new Blob([content])});
            assert.deepEqual([...posted], ['idle', 'reading', 'idle']);
            const {bytes, failed} = published(context, shared);
            assert.equal(failed, false);
            assert.deepEqual(Array.from(bytes, (chunk) => chunk.length), [4 << 20, 4 << 20, length - (8 << 20)]);
            assert.ok(Buffer.concat(bytes).equals(Buffer.from(content)), 'the bytes read');
        }));

        for (const [change, size] of [['grew', length - 1], ['shrank', length + 1]]) {
            test(`a file that ${change} since it was picked fails the reading: ${way}`, () => around(async () => {
                const {context, onmessage} = startReader();
                const shared = vm.runInContext('SharedChunks.create()', context);
                await onmessage({shared});
                const blob = new Blob([content]);
                await onmessage({file: {size, stream: () => blob.stream()}});
                assert.equal(published(context, shared).failed, true);
            }));
        }
    }
});
