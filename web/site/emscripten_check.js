// The emscripten internals the worker's file-system patches rely on, and
// a check that the engine's FS has each of them. Every name and type below
// was checked against emscripten 3.1.6 (Debian's): a newer emscripten may
// rename or drop any of them, and the patches would then fail in ways that
// say nothing of the cause.
//
// Each name is looked up from one of these: FS itself; its two file systems
// MEMFS and WORKERFS; an open stream (standard input's); a MEMFS node (the
// root folder).
const EMSCRIPTEN_CHECKED_VERSION = '3.1.6';

// [name, type]: type is what typeof gives, or 'array'.
const EMSCRIPTEN_INTERNALS = [
    // Output lookups and reopened streams (output_lookups.js).
    ['FS.lookupPath', 'function'],
    ['FS.open', 'function'],
    ['FS.nextfd', 'function'],
    ['FS.streams', 'array'],
    ['FS.isClosed', 'function'],
    ['FS.isFile', 'function'],
    ['stream.fd', 'number'],
    ['stream.position', 'number'],
    ['stream.ungotten', 'array'],
    ['stream.error', 'boolean'],
    ['stream.stream_ops', 'object'],
    ['stream.node', 'object'],
    // Output files in parts (parted_files.js).
    ['FS.filesystems.MEMFS', 'object'],
    ['MEMFS.node_ops.getattr', 'function'],
    ['MEMFS.node_ops.mknod', 'function'],
    ['MEMFS.node_ops.unlink', 'function'],
    ['MEMFS.node_ops.rename', 'function'],
    ['MEMFS.node_ops.rmdir', 'function'],
    ['MEMFS.stream_ops.llseek', 'function'],
    ['node.node_ops', 'object'],
    ['node.mode', 'number'],
    ['node.timestamp', 'number'],
    // The engine's reads of the source (source_reads.js).
    ['FS.filesystems.WORKERFS', 'object'],
    ['WORKERFS.stream_ops.read', 'function'],
    ['FS.ErrnoError', 'function'],
    ['FS.isMountpoint', 'function'],
];

function internalsRoots(FS) {
    const filesystems = (FS && FS.filesystems) || {};
    return {
        FS,
        MEMFS: filesystems.MEMFS,
        WORKERFS: filesystems.WORKERFS,
        stream: FS && Array.isArray(FS.streams) ? FS.streams[0] : undefined,
        node: FS && FS.root,
    };
}

function internalAt(roots, name) {
    const [root, ...path] = name.split('.');
    let value = roots[root];
    for (const key of path) {
        if (value === null || value === undefined) return undefined;
        value = value[key];
    }
    return value;
}

function hasType(value, type) {
    if (type === 'array') return Array.isArray(value);
    if (type === 'object') return value !== null && typeof value === 'object';
    return typeof value === type;
}

// What FS lacks, one text per internal: its name, or its name and the type
// it should have when it is there with another type.
function missingEmscriptenInternals(FS) {
    const roots = internalsRoots(FS);
    const missing = [];
    for (const [name, type] of EMSCRIPTEN_INTERNALS) {
        const value = internalAt(roots, name);
        if (value === undefined) {
            missing.push(name);
        } else if (!hasType(value, type)) {
            missing.push(`${name} as ${type === 'array' || type === 'object' ? 'an' : 'a'} ${type}`);
        }
    }
    return missing;
}

// Throws, naming every missing internal, unless FS has them all.
export function checkEmscriptenInternals(FS) {
    const missing = missingEmscriptenInternals(FS);
    if (missing.length > 0) {
        throw new Error(`this emscripten lacks ${missing.join(', ')}: ` +
                        `the file-system patches were checked against emscripten ${EMSCRIPTEN_CHECKED_VERSION}`);
    }
}
