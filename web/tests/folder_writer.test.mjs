// The folder writer (web/site/folder_writer.js), run in Node over a folder
// that keeps its files in memory: what it tells the run's worker through
// shared memory. The run waits while too many parts are on their way, so
// the writer must count every part it is done with, written or dropped
// with a file whose stream failed, or the run would wait for nothing.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {startWorkerModule} from './worker_module.mjs';

const WRITER = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'site', 'folder_writer.js');
const PART = 1024 * 1024;

// A folder whose files are byte arrays, each with the time of its last
// change on a clock of the folder's own; a name in failing refuses its
// stream. A file made through a handle appears at once, empty, as in a
// browser, with makesAtOnce; otherwise when its first stream is committed.
function memoryFolder(failing = [], {makesAtOnce = false} = {}) {
    const files = new Map();
    const modified = new Map();
    let clock = 0;
    const notFound = (name) => new DOMException(`${name} is not there`, 'NotFoundError');
    const folder = {
        files,
        // What another program (or a committed stream) does: new bytes for
        // the file, or null to remove it.
        change(name, bytes) {
            if (bytes === null) files.delete(name);
            else files.set(name, bytes);
            modified.set(name, ++clock);
        },
        // The stamp the run's worker takes of each region file when the run begins.
        stampOf(name) {
            return files.has(name) ? {size: files.get(name).length, lastModified: modified.get(name)} : null;
        },
        async getFileHandle(name, {create = false} = {}) {
            if (!create && !files.has(name)) throw notFound(name);
            if (makesAtOnce && !files.has(name)) folder.change(name, new Uint8Array(0));
            return {
                async getFile() {
                    if (!files.has(name)) throw notFound(name);
                    return folder.stampOf(name);
                },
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
                            folder.change(name, bytes);
                        },
                        async abort() {},
                    };
                },
            };
        },
    };
    return folder;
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

const text = (string) => new Uint8Array(Buffer.from(string, 'latin1'));
const joined = (...pieces) => new Uint8Array(Buffer.concat(pieces));

async function partsDone(doneParts, count) {
    while (Atomics.load(doneParts, 0) < count) await new Promise((resolve) => setTimeout(resolve, 5));
}

// Another program changes jap.dat while the run writes to it: its stream
// is not committed, jap.dat keeps that program's change (or stays away)
// and is reported; pale.dat (there when the run began) and us.dat (made by
// the run) are committed. The change comes before the end of the run, and
// where jap.dat gets more than one batch, after its stream was opened.
describe('a region file another program changes during the run is left as that program left it', () => {
    const earlierJap = text('; earlier\r\n');
    const cases = [
        {name: 'rewritten to the same size', given: earlierJap, change: text('; ANOTHER\r\n')},
        {name: 'grown', given: earlierJap, change: joined(earlierJap, text('; more\r\n'))},
        {name: 'removed', given: earlierJap, change: null},
        {name: 'made where there was none', given: null, change: text('; new\r\n')},
        {name: 'written after the run opened its stream', given: earlierJap, change: text('; later\r\n'),
         afterFirstBatch: true},
        {name: 'written after the run made it', given: null, change: text('; later\r\n'), afterFirstBatch: true},
    ];
    for (const c of cases) {
        test(c.name, async () => {
            const {posted, send} = await startWorkerModule(WRITER);
            const folder = memoryFolder([], {makesAtOnce: true});
            const earlierPale = text('; pale\r\n');
            folder.change('pale.dat', earlierPale);
            if (c.given !== null) folder.change('jap.dat', c.given);
            const stamps = Object.fromEntries(['pale.dat', 'jap.dat', 'us.dat'].map((name) => [name, folder.stampOf(name)]));
            const doneParts = new Int32Array(new SharedArrayBuffer(4));
            await send({type: 'begin', folder, doneParts, stamps});
            const japParts = c.afterFirstBatch ? 17 : 1;
            const japFrom = c.given === null ? 0 : c.given.length;
            for (let i = 0; i < japParts; i++) {
                await send({type: 'bytes', name: 'jap.dat', position: japFrom + i * PART, bytes: part(i)});
            }
            await send({type: 'bytes', name: 'pale.dat', position: earlierPale.length, bytes: text('[P]\r\n').buffer});
            await send({type: 'bytes', name: 'us.dat', position: 0, bytes: text('[U]\r\n').buffer});
            // The first batch of 16 parts written: jap.dat's stream is open.
            if (c.afterFirstBatch) await partsDone(doneParts, 16);
            folder.change('jap.dat', c.change);
            await send({type: 'end', truncate: {}});
            const ended = posted.find((message) => message.type === 'ended');
            assert.deepEqual(ended.failures, [
                {name: 'jap.dat', message: 'another program changed it while the run worked', changedMeanwhile: true},
            ]);
            if (c.change === null) assert.equal(folder.files.has('jap.dat'), false);
            else assert.deepEqual(folder.files.get('jap.dat'), c.change);
            assert.deepEqual(folder.files.get('pale.dat'), joined(earlierPale, text('[P]\r\n')));
            assert.deepEqual(folder.files.get('us.dat'), text('[U]\r\n'));
            assert.equal(Atomics.load(doneParts, 0), japParts + 2, 'every part counted');
        });
    }
});
