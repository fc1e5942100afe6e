// A file of the origin-private file system for the part keeper's tests in
// Node: a FileSystemFileHandle whose sync access handle reads and writes
// shared memory, so that the keeper's thread writes it and the test's
// thread reads it back through getFile(). What crosses between threads is
// its plain state ({shared, quotaBytes, opens}); handleOf makes the handle
// again on either side, as a browser's handle is cloned into a worker.
const SIZE = 0;  // the file's size, in the first 64 bits of the memory

// A new empty file of capacity bytes at most. A write past quotaBytes
// fails, as on a full disk; with opens false, no sync access handle
// opens (another holds the file).
export function diskFileDouble({capacity, quotaBytes = Infinity, opens = true}) {
    return handleOf({shared: new SharedArrayBuffer(8 + capacity), quotaBytes, opens});
}

export function handleOf(state) {
    const {shared, quotaBytes, opens} = state;
    const size = new Float64Array(shared, 0, 1);
    const bytes = new Uint8Array(shared, 8);
    const truncate = (length) => {
        if (length < size[SIZE]) bytes.fill(0, length, size[SIZE]);
        size[SIZE] = length;
    };
    return {
        state,
        async createSyncAccessHandle() {
            if (!opens) throw new Error('another holds the file');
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
                close() {},
            };
        },
        async getFile() {
            return new Blob([bytes.slice(0, size[SIZE])]);
        },
    };
}
