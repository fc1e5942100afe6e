// The engine opens a region file by its path for every record, and closes
// it again. Resolving the path (normalising it, then walking the file
// system) costs more than the write itself; the few files of the output
// folder are remembered instead, until one is created, removed or renamed,
// and opened by their node. A file opened again the way it was last opened
// takes back its closed stream, rather than a new one made and filled in.
//
// Emscripten internals used here (checked against emscripten 3.1.6, see
// emscripten_check.js): FS.lookupPath and FS.open, replaced by wrappers
// that call the originals (FS.open as open(path or node, flags, mode,
// fd_start, fd_end), its flags as O_EXCL, O_TRUNC and O_NOFOLLOW);
// FS.isFile; FS.isClosed; FS.nextfd(fd_start, fd_end) and FS.streams, to
// give a reopened stream a descriptor; and a stream's fd, position,
// ungotten, error, stream_ops and node.
// Returns the function that forgets every remembered lookup.
export function rememberOutputLookups(FS, folder) {
    const remembered = new Map();
    const folderPrefix = `${folder}/`;
    const keyOf = (path, opts) => `${path}\n${opts.follow ? 1 : 0}${opts.follow_mount === false ? 0 : 1}`;
    const inOutputFolder = (path) => typeof path === 'string' && path.startsWith(folderPrefix);
    const plainLookup = FS.lookupPath;
    FS.lookupPath = function (path, opts = {}) {
        const cacheable = inOutputFolder(path) && !opts.parent;
        const key = cacheable ? keyOf(path, opts) : null;
        if (cacheable && remembered.has(key)) return remembered.get(key);
        const found = plainLookup.call(this, path, opts);
        if (cacheable && FS.isFile(found.node.mode)) remembered.set(key, {...found, closedStreams: new Map()});
        return found;
    };
    const plainOpen = FS.open;
    const O_EXCL = 0o200;
    const O_TRUNC = 0o1000;
    const O_NOFOLLOW = 0o400000;
    FS.open = function (path, flags, mode, fdStart, fdEnd) {
        const found = inOutputFolder(path) && typeof flags === 'number'
            ? remembered.get(keyOf(path, {follow: !(flags & O_NOFOLLOW)}))
            : undefined;
        if (found === undefined) return plainOpen.call(this, path, flags, mode, fdStart, fdEnd);
        const closed = found.closedStreams.get(flags);
        if (closed !== undefined && FS.isClosed(closed) && !(flags & (O_EXCL | O_TRUNC))) {
            return reopen(closed, fdStart, fdEnd);
        }
        const stream = plainOpen.call(this, found.node, flags, mode, fdStart, fdEnd);
        found.closedStreams.set(flags, stream);
        return stream;
    };
    // As a fresh open leaves a stream: at the start, under the lowest free descriptor.
    function reopen(stream, fdStart, fdEnd) {
        stream.position = 0;
        stream.ungotten = [];
        stream.error = false;
        stream.fd = FS.nextfd(fdStart, fdEnd);
        FS.streams[stream.fd] = stream;
        if (stream.stream_ops.open) stream.stream_ops.open(stream);
        return stream;
    }
    return () => remembered.clear();
}
