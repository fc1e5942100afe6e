// The reading begun at a source's pick (web/site/read_ahead.js) in Node,
// over a double of the reading worker: which readings a run takes and which
// it begins afresh. A run must never take the chunks of another file, of a
// file changed since its pick, or of a reading that failed.
import assert from 'node:assert/strict';
import {mock, test} from 'node:test';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

const SITE = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'site');
const {PREPARED_FOR_MS, ReadAhead} = await import(pathToFileURL(join(SITE, 'read_ahead.js')).href);
const {SharedChunks} = await import(pathToFileURL(join(SITE, 'shared_chunks.js')).href);

// The reading worker's messages, as reader.js posts them: idle once it has
// the shared memory; for each file, reading, then idle once the run stops
// it (or at once where the file cannot be read). It notes the files it was
// handed.
function readerDouble() {
    const reader = {
        filesRead: [],
        postMessage(data) {
            if (data.shared) {
                reader.chunks = new SharedChunks(data.shared);
                setImmediate(() => reader.onmessage({data: 'idle'}));
                return;
            }
            reader.filesRead.push(data.file.name);
            setImmediate(() => {
                reader.onmessage({data: 'reading'});
                if (data.file.name.startsWith('unreadable')) reader.chunks.fail();
                const untilStopped = () => {
                    if (reader.chunks.stopped() || reader.chunks.failed()) reader.onmessage({data: 'idle'});
                    else setImmediate(untilStopped);
                };
                untilStopped();
            });
        },
    };
    return reader;
}

// A picked file named name; one named "changed..." has changed since its
// pick, so the browser refuses to read it.
function fileDouble(name) {
    return {
        name,
        size: 100,
        slice: () => ({
            arrayBuffer: async () => {
                if (name.startsWith('changed')) throw new DOMException('changed', 'NotReadableError');
                return new ArrayBuffer(1);
            },
        }),
    };
}

// Steps: ['pick', name, pick] (a source picked), ['run', name, pick] (a run
// begins and ends; pick null: the run's File is not the one picked).
const cases = [
    {name: 'a run of the source picked takes the reading begun at the pick',
     steps: [['pick', 'a', 1], ['run', 'a', 1]], read: ['a']},
    {name: 'a source picked twice over is read once',
     steps: [['pick', 'a', 1], ['pick', 'a', 1], ['run', 'a', 1]], read: ['a']},
    {name: 'a run of a File not known as the pick reads it afresh',
     steps: [['pick', 'a', 1], ['run', 'a', null]], read: ['a', 'a']},
    {name: 'another source picked before the run: the reading of the first is let go',
     steps: [['pick', 'a', 1], ['pick', 'b', 2], ['run', 'b', 2]], read: ['a', 'b']},
    {name: 'a run of another pick than the one read',
     steps: [['pick', 'a', 1], ['run', 'b', 2]], read: ['a', 'b']},
    {name: 'a file changed since its pick is read afresh',
     steps: [['pick', 'changed', 1], ['run', 'changed', 1]], read: ['changed', 'changed']},
    {name: 'a reading that failed is not taken',
     steps: [['pick', 'unreadable', 1], ['run', 'unreadable', 1]], read: ['unreadable', 'unreadable']},
    {name: 'runs without a pick each read their file',
     steps: [['run', 'a', null], ['run', 'a', null]], read: ['a', 'a']},
    {name: 'a pick serves one run only',
     steps: [['pick', 'a', 1], ['run', 'a', 1], ['run', 'a', 1]], read: ['a', 'a']},
];

test('a run takes the reading begun at its pick, and only that one', async (t) => {
    for (const c of cases) {
        await t.test(c.name, async () => {
            const reader = readerDouble();
            const readAhead = new ReadAhead(reader);
            await readAhead.idle;
            for (const [step, name, pick] of c.steps) {
                if (step === 'pick') {
                    readAhead.prepare(fileDouble(name), pick);
                    continue;
                }
                assert.equal(await readAhead.begin(fileDouble(name), pick), true);
                // The run's reading is under way: nothing stopped or failed it.
                assert.equal(readAhead.chunks.stopped(), false);
                readAhead.end();
            }
            assert.deepEqual(reader.filesRead, c.read);
        });
    }
});

test('a reading begun at a pick and not taken is let go after a while', async () => {
    mock.timers.enable({apis: ['setTimeout']});
    try {
        const reader = readerDouble();
        const readAhead = new ReadAhead(reader);
        await readAhead.idle;
        await readAhead.prepare(fileDouble('a'), 1);
        mock.timers.tick(PREPARED_FOR_MS - 1);
        assert.equal(readAhead.chunks.stopped(), false);
        mock.timers.tick(1);
        await readAhead.idle;
        assert.equal(readAhead.chunks.stopped(), true);
        // A run of that pick afterwards reads the file afresh.
        assert.equal(await readAhead.begin(fileDouble('a'), 1), true);
        readAhead.end();
        assert.deepEqual(reader.filesRead, ['a', 'a']);
    } finally {
        mock.timers.reset();
    }
});
