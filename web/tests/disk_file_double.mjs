// A file of the origin-private file system for the part keeper's tests in
// Node: a FileSystemFileHandle whose sync access handle reads and writes
// shared memory, so that the keeper's thread writes it and the test's
// thread reads it back through getFile(). What crosses between threads is
// its plain state ({shared, quotaBytes, opens, readableWhileOpen,
// closeMs}); handleOf makes the handle again on either side, as a
// browser's handle is cloned into a worker.
const SIZE = 0;  // the file's size, in the first 64 bits of the memory
const OPEN = 2;  // the sync access handles open on it, as 32 bits after them

// A new empty file of capacity bytes at most. A write past quotaBytes
// fails, as on a full disk; with opens false, no sync access handle
// opens (another holds the file); with readableWhileOpen false, getFile
// fails while a sync access handle is open on it, as some browsers may.
// Closing a sync access handle takes closeMs (a browser writes the file
// out).
export function diskFileDouble({capacity, quotaBytes = Infinity, opens = true, readableWhileOpen = true, closeMs = 0}) {
    return handleOf({shared: new SharedArrayBuffer(16 + capacity), quotaBytes, opens, readableWhileOpen, closeMs});
}

export function handleOf(state) {
    const {shared, quotaBytes, opens, readableWhileOpen, closeMs} = state;
    const size = new Float64Array(shared, 0, 1);
    const open = new Int32Array(shared, 0, 4);
    const bytes = new Uint8Array(shared, 16);
    const truncate = (length) => {
        if (length < size[SIZE]) bytes.fill(0, length, size[SIZE]);
        size[SIZE] = length;
    };
    return {
        state,
        async createSyncAccessHandle() {
            if (!opens) throw new Error('another holds the file');
            Atomics.add(open, OPEN, 1);
            let closed = false;
            return {
                write(data, {at}) {
                    if (at + data.length > Math.min(quotaBytes, bytes.length)) throw new Error('the disk is full');
                    bytes.set(data, at);
                    size[SIZE] = Math.max(size[SIZE], at + data.length);
                    return data.length;
                },
                read(into, {at}) {
                    const count = Math.max(0, Math.min(into.length, size[SIZE] - at));
                    into.set(bytes.subarray(at, at + count));
                    return count;
                },
                truncate,
                close() {
                    if (closeMs > 0) Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, closeMs);
                    if (!closed) Atomics.sub(open, OPEN, 1);
                    closed = true;
                },
            };
        },
        // The sync access handles open on the file now.
        openHandles: () => Atomics.load(open, OPEN),
        async getFile() {
            if (!readableWhileOpen && Atomics.load(open, OPEN) > 0) throw new Error('a sync access handle is open on it');
            return new Blob([bytes.slice(0, size[SIZE])]);
        },
    };
}
