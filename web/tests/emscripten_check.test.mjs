// The check the worker runs when the engine loads: the built engine's FS has
// every emscripten internal the file-system patches rely on, and an FS that
// lacks one (or has it with another type) is refused with a message naming it.
// Runs in Node: the engine is loaded from the built site with its
// WebAssembly given as bytes.
import assert from 'node:assert/strict';
import {before, describe, test} from 'node:test';

import {checkEmscriptenInternals as check} from '../site/emscripten_check.js';
import {startBuiltEngine} from './built_engine.mjs';

// Where each root of an internal's name sits in FS.
const ROOT_PATHS = {
    FS: [],
    MEMFS: ['filesystems', 'MEMFS'],
    WORKERFS: ['filesystems', 'WORKERFS'],
    stream: ['streams', 0],
    node: ['root'],
};

function pathInFS(name) {
    const [root, ...rest] = name.split('.');
    return [...ROOT_PATHS[root], ...rest];
}

function copyOf(value) {
    if (Array.isArray(value)) return [...value];
    return Object.create(Object.getPrototypeOf(value), Object.getOwnPropertyDescriptors(value));
}

// A copy of FS (copied only along the path, the rest shared) where the
// internal called name holds value, or is deleted when value is undefined.
function withInternal(FS, name, value) {
    const path = pathInFS(name);
    const top = copyOf(FS);
    let at = top;
    for (const key of path.slice(0, -1)) {
        at[key] = copyOf(at[key]);
        at = at[key];
    }
    const last = path[path.length - 1];
    if (value === undefined) delete at[last];
    else at[last] = value;
    return top;
}

function withoutInternals(FS, names) {
    return names.reduce((fs, name) => withInternal(fs, name, undefined), FS);
}

let FS;

before(async () => {
    FS = (await startBuiltEngine()).FS;
});

test('the built engine has every internal the file-system patches use', () => {
    assert.doesNotThrow(() => check(FS));
});

describe('an engine lacking an internal is refused, the message naming it', () => {
    // Every internal the patches of output files, output lookups and source
    // reads touch.
    const internals = [
        'FS.lookupPath', 'FS.open', 'FS.nextfd', 'FS.streams', 'FS.isClosed', 'FS.isFile',
        'FS.ErrnoError', 'FS.isMountpoint', 'FS.filesystems.MEMFS', 'FS.filesystems.WORKERFS',
        'MEMFS.node_ops.getattr', 'MEMFS.node_ops.mknod', 'MEMFS.node_ops.unlink',
        'MEMFS.node_ops.rename', 'MEMFS.node_ops.rmdir', 'MEMFS.stream_ops.llseek',
        'WORKERFS.stream_ops.read',
        'stream.fd', 'stream.position', 'stream.ungotten', 'stream.error', 'stream.stream_ops', 'stream.node',
        'node.node_ops', 'node.mode', 'node.timestamp',
    ];
    for (const name of internals) {
        test(name, () => {
            assert.throws(() => check(withInternal(FS, name, undefined)), {
                message: new RegExp(`^this emscripten lacks (.*, )?${name.replace(/\./g, '\\.')}(,|:).*` +
                                    'checked against emscripten 3\\.1\\.6$'),
            });
        });
    }

    test('several missing are named together, in one message', () => {
        assert.throws(() => check(withoutInternals(FS, ['FS.nextfd', 'FS.isClosed'])), {
            message: 'this emscripten lacks FS.nextfd, FS.isClosed: ' +
                     'the file-system patches were checked against emscripten 3.1.6',
        });
    });
});

describe('an internal of another type is refused, the message naming the type expected', () => {
    const cases = [
        {name: 'FS.nextfd', value: 3, expected: 'FS.nextfd as a function'},
        {name: 'FS.streams', value: {}, expected: 'FS.streams as an array'},
        {name: 'stream.ungotten', value: null, expected: 'stream.ungotten as an array'},
        {name: 'stream.error', value: 0, expected: 'stream.error as a boolean'},
        {name: 'MEMFS.stream_ops.llseek', value: {}, expected: 'MEMFS.stream_ops.llseek as a function'},
        {name: 'FS.filesystems.MEMFS', value: null, expected: 'FS.filesystems.MEMFS as an object'},
    ];
    for (const c of cases) {
        test(`${c.name} = ${JSON.stringify(c.value)}`, () => {
            assert.throws(() => check(withInternal(FS, c.name, c.value)), {
                message: new RegExp(`lacks (.*, )?${c.expected.replace(/\./g, '\\.')}(,|:)`),
            });
        });
    }
});
