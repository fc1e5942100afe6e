// The part keeper (web/site/kept_parts.js and part_keeper.js) in Node: the
// keeper on a thread of its own, the run's side driven through the parted
// files the engine writes to. Every part that fills up goes to the keeper
// through a few slots of shared memory, and the keeper keeps it in memory
// or writes it to the run's files on disk (disk_file_double.mjs); what
// comes back at the run's end, and what is read back during it, must be
// the file's bytes in order, wherever they were kept.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {Worker} from 'node:worker_threads';

const SITE = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'site');
const {KEEPER_BYTES, KEEPER_SLOTS, PartKeeper} = await import(pathToFileURL(join(SITE, 'kept_parts.js')).href);
const {PART_BYTES, PartedFile} = await import(pathToFileURL(join(SITE, 'parted_files.js')).href);
const DOUBLE = new URL('./disk_file_double.mjs', import.meta.url).href;
const {diskFileDouble} = await import(DOUBLE);

// part_keeper.js in a Node worker thread, with the globals a browser's
// worker gives it; wrapped as a browser's Worker object.
function startKeeper() {
    const bootstrap = `
        import {parentPort} from 'node:worker_threads';
        globalThis.onmessage = null;
        globalThis.postMessage = (message, transfer) => parentPort.postMessage(message, transfer);
        const {handleOf} = await import(${JSON.stringify(DOUBLE)});
        await import(${JSON.stringify(pathToFileURL(join(SITE, 'part_keeper.js')).href)});
        parentPort.on('message', (data) => globalThis.onmessage({data: data.handles ? {...data, handles: data.handles.map(handleOf)} : data}));
    `;
    const thread = new Worker(new URL(`data:text/javascript,${encodeURIComponent(bootstrap)}`));
    const worker = {
        onmessage: null,
        onerror: null,
        postMessage: (message) => thread.postMessage(message.handles ? {...message, handles: message.handles.map((handle) => handle.state)} : message),
        terminate: () => thread.terminate(),
    };
    thread.on('message', (data) => worker.onmessage && worker.onmessage({data}));
    thread.on('error', (error) => worker.onerror && worker.onerror(error));
    return worker;
}

// Calls use(keeper) with a keeper started for it, and stops the keeper after.
async function withKeeper(use, options) {
    const worker = startKeeper();
    try {
        const shared = new SharedArrayBuffer(KEEPER_BYTES);
        await new Promise((ready, fail) => {
            worker.onmessage = ({data}) => data.type === 'ready' && ready();
            worker.onerror = fail;
            worker.postMessage({type: 'ring', shared});
        });
        return await use(new PartKeeper(worker, shared, options));
    } finally {
        await worker.terminate();
    }
}

// A folder of parted files, as emscripten's file system shows them to the run.
function partedFolder(names, sink) {
    const nodes = new Map(names.map((name) => {
        const node = {name};
        PartedFile.emptyParts(node, sink);
        return [`/out/${name}`, node];
    }));
    return {
        nodes,
        FS: {
            analyzePath: (path) => ({exists: nodes.has(path)}),
            lookupPath: (path) => ({node: nodes.get(path)}),
            unlink: (path) => nodes.delete(path),
        },
    };
}

// Bytes a, b, c, ... of a file, numbered so that a part out of place shows.
function bytesOf(seed, length) {
    const bytes = new Uint8Array(length);
    for (let i = 0; i < length; i++) bytes[i] = (seed * 7 + i * 13 + Math.floor(i / PART_BYTES)) % 251;
    return bytes;
}
const joined = (pieces) => Buffer.concat(pieces.map((piece) => Buffer.from(piece.buffer, piece.byteOffset, piece.length)));
// A file the run hands the page, a File read from disk or pieces of
// arrays and Blobs, as one Buffer.
async function bytesHandedOver({file, pieces}) {
    const parts = await Promise.all((file ? [file] : pieces).map(async (piece) =>
        (piece instanceof Blob ? Buffer.from(await piece.arrayBuffer()) : Buffer.from(piece.buffer, piece.byteOffset, piece.length))));
    return Buffer.concat(parts);
}

// The run's files on disk, as the page's folder hands them to the keeper.
const diskFilesFor = (names, options = {}) => names.map(() => diskFileDouble({capacity: 16 * PART_BYTES, ...options}));
// Where the keeper keeps the run's files: in memory (in spare parts taken
// ahead, spareParts of them), or written to disk. The run without spare
// parts follows the one with them, so that spare parts the last run left
// over show in its memory.
const KEPT = [
    {kept: 'in memory, in spare parts taken ahead', handlesFor: () => null, spareParts: 16},
    {kept: 'in memory', handlesFor: () => null, spareParts: 0},
    {kept: 'on disk', handlesFor: (names) => diskFilesFor(names), spareParts: 0},
    {kept: 'on disk, no File of a file open', spareParts: 0,
     handlesFor: (names) => diskFilesFor(names, {readableWhileOpen: false, closeMs: 50})},
];

const cases = [
    {name: 'files appended in turns, a part a piece and less', files: {'pale.dat': 5.5, 'us.dat': 3.25, 'jap.dat': 0.5}, piece: 0.3},
    {name: 'records larger than a part', files: {'us.dat': 7.1}, piece: 2.6},
    {name: 'a file that fills its parts exactly', files: {'pale.dat': 4}, piece: 0.25},
];

test('every part reaches the keeper and comes back in order', (t) => withKeeper(async (keeper) => {
    for (const c of KEPT.flatMap((where) => cases.map((one) => ({...one, ...where})))) {
        await t.test(`${c.name}, ${c.kept}`, async () => {
            if (c.spareParts > 0) assert.equal(await keeper.prepare(c.spareParts * PART_BYTES), c.spareParts);
            const names = Object.keys(c.files);
            const run = await keeper.beginRun([...names, 'warnings.txt'], c.handlesFor([...names, 'warnings.txt']));
            assert.equal(run.onDisk, c.kept.startsWith('on disk'));
            const {nodes, FS} = partedFolder(names, run);
            const expected = Object.fromEntries(names.map((name, i) => [name, bytesOf(i, Math.round(c.files[name] * PART_BYTES))]));
            const pieceBytes = Math.round(c.piece * PART_BYTES);
            for (let at = 0; names.some((name) => at < expected[name].length); at += pieceBytes) {
                for (const name of names) {
                    const piece = expected[name].subarray(at, at + pieceBytes);
                    if (piece.length > 0) PartedFile.append(nodes.get(`/out/${name}`), piece);
                }
            }
            const inMemory = run.bytesInMemory();
            const {files, transfer} = await run.finish(FS, '/out', [...names, 'warnings.txt']);
            assert.deepEqual(files.map((file) => file.name), names);
            for (const file of files) assert.ok((await bytesHandedOver(file)).equals(Buffer.from(expected[file.name])), file.name);
            if (run.onDisk) {
                // Whole on disk, tails included: a File each, nothing in memory but the ring.
                assert.ok(files.every((file) => file.file !== undefined));
                assert.equal(transfer.length, 0);
                assert.equal(inMemory, KEEPER_BYTES);
            } else {
                assert.equal(transfer.length, files.reduce((sum, file) => sum + file.pieces.length, 0));
                // The parts sent, the spare parts they did not fill, the ring.
                const sentParts = run.sentBytes / PART_BYTES;
                assert.equal(inMemory, run.sentBytes + Math.max(0, c.spareParts - sentParts) * PART_BYTES + KEEPER_BYTES);
            }
        });
    }
}));

test('a run that begins while spare parts are taken stops the taking', () => withKeeper(async (keeper) => {
    keeper.prepare(512 * PART_BYTES);
    const run = await keeper.beginRun(['us.dat'], null);
    const {nodes, FS} = partedFolder(['us.dat'], run);
    const bytes = bytesOf(3, 2 * PART_BYTES + 10);
    PartedFile.append(nodes.get('/out/us.dat'), bytes);
    const spare = run.bytesInMemory() - run.sentBytes - KEEPER_BYTES;
    assert.ok(spare < 512 * PART_BYTES, `${spare / PART_BYTES} spare parts`);
    const {files} = await run.finish(FS, '/out', ['us.dat']);
    assert.ok((await bytesHandedOver(files[0])).equals(Buffer.from(bytes)));
    // Nor does the taking go on after the run: the next run finds none.
    const next = await keeper.beginRun(['us.dat'], null);
    PartedFile.append(partedFolder(['us.dat'], next).nodes.get('/out/us.dat'), bytes);
    assert.equal(next.bytesInMemory(), next.sentBytes + KEEPER_BYTES);
    await next.end();
}));

test('bytes the keeper holds are read back, and a file rewritten keeps only its new bytes', (t) => withKeeper(async (keeper) => {
    for (const {kept, handlesFor} of KEPT) await t.test(kept, () => readBackAndRewrite(keeper, handlesFor(['us.dat'])));
}));

async function readBackAndRewrite(keeper, handles) {
    const run = await keeper.beginRun(['us.dat'], handles);
    const {nodes, FS} = partedFolder(['us.dat'], run);
    const node = nodes.get('/out/us.dat');
    const first = bytesOf(3, 4 * PART_BYTES + 100);
    PartedFile.append(node, first);
    // Across two kept parts, the last part sent (perhaps still in its
    // slot) and the tail held in the run.
    for (const [from, to] of [[0, 10], [PART_BYTES - 5, PART_BYTES + 5], [3 * PART_BYTES - 1, 4 * PART_BYTES + 50]]) {
        assert.ok(Buffer.from(PartedFile.slice(node, from, to)).equals(Buffer.from(first.subarray(from, to))), `${from}-${to}`);
    }
    // Rewritten whole (as a cut back is) with fewer bytes than it had sent.
    const second = bytesOf(5, 2 * PART_BYTES + 7);
    PartedFile.replaceWith(node, second);
    const {files} = await run.finish(FS, '/out', ['us.dat']);
    assert.ok((await bytesHandedOver(files[0])).equals(Buffer.from(second)));
}

// The disk fills up part way through a file, or the files cannot be opened
// at all: the keeper keeps in memory what the disk did not take, and the
// file the page gets is whole.
test('what the disk does not take stays in memory', (t) => withKeeper(async (keeper) => {
    const fileBytes = 5 * PART_BYTES + 300;
    const diskCases = [
        {name: 'the disk full after two parts', options: {quotaBytes: 2.5 * PART_BYTES}, onDisk: true, heldParts: 3},
        {name: 'no file can be opened', options: {opens: false}, onDisk: false, heldParts: 5},
    ];
    for (const c of diskCases) {
        await t.test(c.name, async () => {
            const run = await keeper.beginRun(['us.dat'], diskFilesFor(['us.dat'], c.options));
            assert.equal(run.onDisk, c.onDisk);
            const {nodes, FS} = partedFolder(['us.dat'], run);
            const bytes = bytesOf(6, fileBytes);
            PartedFile.append(nodes.get('/out/us.dat'), bytes);
            // The run's memory counts the parts the keeper holds once it has taken them all.
            await run.end().catch(() => {});
            assert.equal(run.bytesInMemory(), KEEPER_BYTES + c.heldParts * PART_BYTES);
            const {files} = await run.finish(FS, '/out', ['us.dat']);
            assert.ok((await bytesHandedOver(files[0])).equals(Buffer.from(bytes)));
        });
    }
}));

test('a run that ended takes no more parts and asks for none back', () => withKeeper(async (keeper) => {
    const run = await keeper.beginRun(['pale.dat']);
    const {nodes} = partedFolder(['pale.dat'], run);
    PartedFile.append(nodes.get('/out/pale.dat'), bytesOf(1, PART_BYTES + 1));
    const kept = await run.end();
    assert.equal(kept[0].parts.length, 1);
    assert.equal(run.take(nodes.get('/out/pale.dat'), new Uint8Array(PART_BYTES)), false);
    assert.throws(() => run.readBack(nodes.get('/out/pale.dat'), 0, 1));
    // The next run starts once the keeper has handed this one over.
    const next = await keeper.beginRun(['pale.dat']);
    assert.deepEqual(await next.end(), [{written: 0, parts: []}]);
}));

// A keeper whose worker died never empties its slots: the run must not wait
// for ever. It keeps the rest of its parts itself, fails at its end (the
// parts the keeper took are gone), and no later run counts on that keeper.
test('a keeper that stopped answering fails the run instead of holding it', () => withKeeper(async (keeper) => {
    const run = await keeper.beginRun(['us.dat']);
    const {nodes, FS} = partedFolder(['us.dat'], run);
    const node = nodes.get('/out/us.dat');
    await keeper.worker.terminate();
    // The first parts fill the free slots, the next finds none freed.
    const started = performance.now();
    PartedFile.append(node, bytesOf(2, (KEEPER_SLOTS + 1) * PART_BYTES + 10));
    assert.ok(performance.now() - started >= keeper.answerMs, 'it waited for the keeper, once');
    assert.equal(keeper.stopped, true);
    assert.equal(node.sentBytes, KEEPER_SLOTS * PART_BYTES);
    assert.throws(() => PartedFile.slice(node, 0, 10), /not kept/);
    await assert.rejects(run.finish(FS, '/out', ['us.dat']), /the keeper lost bytes/);
}, {answerMs: 100}));

test('a keeper that took nothing and then stopped leaves the run whole', () => withKeeper(async (keeper) => {
    const run = await keeper.beginRun(['pale.dat']);
    const {nodes, FS} = partedFolder(['pale.dat'], run);
    await keeper.worker.terminate();
    const bytes = bytesOf(4, PART_BYTES - 1);
    PartedFile.append(nodes.get('/out/pale.dat'), bytes);
    const {files} = await run.finish(FS, '/out', ['pale.dat']);
    assert.ok(joined(files[0].pieces).equals(Buffer.from(bytes)));
    assert.equal(keeper.stopped, true, 'its hand-over never came');
}, {answerMs: 100}));
