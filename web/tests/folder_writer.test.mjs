// The folder writer (web/site/folder_writer.js), run in Node over a folder
// that keeps its files in memory: what it tells the run's worker through
// shared memory. The run waits while too many parts are on their way, so
// the writer must count every part it is done with, written or dropped
// with a file whose stream failed, or the run would wait for nothing.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {startWorkerModule} from './worker_module.mjs';

const WRITER = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'site', 'folder_writer.js');
const PART = 1024 * 1024;

// A folder whose files are byte arrays; a name in failing refuses its stream.
function memoryFolder(failing = []) {
    const files = new Map();
    return {
        files,
        async getFileHandle(name) {
            return {
                async createWritable() {
                    if (failing.includes(name)) throw new Error(`${name} is held elsewhere`);
                    let bytes = files.get(name) || new Uint8Array(0);
                    return {
                        async write({position, data}) {
                            const piece = new Uint8Array(await data.arrayBuffer());
                            const grown = new Uint8Array(Math.max(bytes.length, position + piece.length));
                            grown.set(bytes);
                            grown.set(piece, position);
                            bytes = grown;
                        },
                        async close() {
                            files.set(name, bytes);
                        },
                        async abort() {},
                    };
                },
            };
        },
    };
}

const part = (value) => new Uint8Array(PART).fill(value).buffer;

test('every part is counted once written, or dropped with a file whose stream failed', async () => {
    const {posted, send} = await startWorkerModule(WRITER);
    const folder = memoryFolder(['jap.dat']);
    const doneParts = new Int32Array(new SharedArrayBuffer(4));
    await send({type: 'begin', folder, doneParts});
    // 20 parts of us.dat: a batch of 16 goes out at once, 4 wait for the end.
    for (let i = 0; i < 20; i++) await send({type: 'bytes', name: 'us.dat', position: i * PART, bytes: part(i)});
    // 17 parts of jap.dat, which cannot be written: dropped when their batch is due.
    for (let i = 0; i < 17; i++) await send({type: 'bytes', name: 'jap.dat', position: i * PART, bytes: part(i)});
    await send({type: 'end', truncate: {}});
    assert.equal(Atomics.load(doneParts, 0), 37);
    const ended = posted.find((message) => message.type === 'ended');
    assert.deepEqual(Array.from(ended.failures, (failure) => failure.name), ['jap.dat']);
    const us = folder.files.get('us.dat');
    assert.equal(us.length, 20 * PART);
    for (let i = 0; i < 20; i++) assert.equal(us[i * PART], i, `part ${i} in its place`);
    assert.equal(folder.files.has('jap.dat'), false);
});
