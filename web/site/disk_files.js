// Without a folder of the user's, a run's region files (and in any case its
// findings file) are kept on disk, in this page's own folder of the
// origin-private file system: each 1 MiB part that fills up
// (parted_files.js) is written there through a sync access handle, and its
// memory takes the next bytes. Where the page is cross-origin isolated the
// part keeper (kept_parts.js) writes them on its own thread; DiskRun
// writes them on the engine's where it is not. Holding 100 MiB of region files in
// memory instead means asking the system for 100 MiB of new pages, which
// costs more than the whole conversion on some machines; a write to disk
// costs a fraction of it, the run's memory stays at a part per file, and
// the page gets each file as a File that a download reads from disk (no
// Blob to make).
//
// Each page (its worker) has a folder of its own, named with a random id
// and held by a Web Lock of the same name while the page is open; a folder
// whose lock nobody holds is left from a closed page and is removed when
// the next page starts. A run writes its files in the other of two
// folders than the run before, so that a download of the previous run's
// file still going on is not cut short. DiskFolder is the page's folder,
// DiskRun one run's files in it and the sink their parts go to.
//
// Where the browser has no origin-private file system, no sync access
// handles or no Web Locks, or refuses them (a private window), the parts
// stay in memory and move to the page as they are. So they do where the
// disk is slower than memory: a private window's file system lives in the
// browser's memory, and each write there costs several times what new
// memory here does. Once a source is picked (or at the first run) a few
// parts are written to the page's folder and as many are filled in new
// memory, each timed alone: the disk keeps the files unless its fastest
// part took more than twice as long as memory's fastest, or it could not
// be written at all. A write that fails during a run (the disk or the
// site's storage quota is full) keeps that file's parts in memory from
// there on: the bytes already on disk and those in memory make the file
// together.
import {PartedFile, filesIn, takePartedFiles} from './parted_files.js';

const DISK_FOLDER_PREFIX = 'quendra-region-files-';
// The disk against new memory: parts of this size, one written first
// untimed (the file's creation), then as many timed one by one on disk as in
// memory; the fastest of each side counts. On a busy machine any one part
// may wait for the processor, on either side: the fastest part is the
// one that did not (with two parts timed together, a private window under
// load sometimes kept its files on its disk, and a run took 4.3 s instead
// of 1.3 s).
const PROBE_PART_BYTES = 1024 * 1024;
const PROBE_PARTS = 4;
const DISK_SLOWER_AT_MOST = 2;

// This page's folder on disk, for as long as the page is open.
export class DiskFolder {
    // At start-up: resolves to the page's folder, or to null where the
    // browser has none for it; never rejects.
    static async open() {
        const usable = self.navigator && navigator.storage && typeof navigator.storage.getDirectory === 'function' &&
            navigator.locks && typeof FileSystemFileHandle === 'function' &&
            'createSyncAccessHandle' in FileSystemFileHandle.prototype;
        if (!usable) return null;
        try {
            const root = await navigator.storage.getDirectory();
            const name = `${DISK_FOLDER_PREFIX}${crypto.randomUUID()}`;
            await holdLock(name);
            const folder = await root.getDirectoryHandle(name, {create: true});
            await removeFoldersOfClosedPages(root, name);
            return new DiskFolder(folder);
        } catch (error) {
            return null;
        }
    }

    constructor(folder) {
        this.folder = folder;
        this.runs = 0;
        this.verdict = null;
        // The next run's files opened ahead: {names, keeper, run}, or null.
        this.prepared = null;
    }

    // Resolves to whether runs keep their files here, judged once by
    // memoryIsFaster: asked when a source is picked, so that a page only
    // looked at writes nothing, and at the latest by the first run.
    keepsFiles() {
        if (this.verdict === null) this.verdict = memoryIsFaster(this.folder).then((faster) => !faster);
        return this.verdict;
    }

    // Once a source is picked: the next run's files opened ahead (by
    // keeper, where there is one), so that the run finds them open (four
    // files took 20-40 ms to open as a run began).
    prepareRun(names, keeper = null) {
        if (this.prepared === null) this.prepared = {names, keeper, run: this.beginRun(names, keeper)};
    }

    // As a run begins: the files opened ahead, where they are the run's
    // names with the same keeper (one that stopped since is none);
    // otherwise those are closed unused (their sub-folder is the next
    // run's, so that the last run's files stay as they were) and the run's
    // own are opened.
    async takeRun(names, keeper = null) {
        const prepared = this.prepared;
        this.prepared = null;
        if (prepared !== null) {
            const run = await prepared.run;
            if (prepared.keeper === keeper && prepared.names.join('/') === names.join('/')) return run;
            await run.end();
            this.runs--;
        }
        return this.beginRun(names, keeper);
    }

    // Before a run: the named files opened (emptied) in the other of the
    // two sub-folders than the run before. Resolves to the run's files on
    // disk, or kept in memory when no file could be opened. With keeper
    // (kept_parts.js), the keeper writes them on its own thread and the
    // run is the keeper's.
    async beginRun(names, keeper = null) {
        const files = new Map();
        try {
            const runFolder = await this.folder.getDirectoryHandle(String(this.runs++ % 2), {create: true});
            const handles = [];
            for (const name of names) handles.push(await runFolder.getFileHandle(name, {create: true}));
            if (keeper !== null) return keeper.beginRun(names, handles);
            for (const [index, handle] of handles.entries()) {
                const access = await handle.createSyncAccessHandle();
                files.set(names[index], {handle, access, written: 0, failed: false, closed: false});
                access.truncate(0);
            }
        } catch (error) {
            for (const file of files.values()) file.access.close();
            return DiskRun.inMemory();
        }
        return new DiskRun(files);
    }
}

// The files of one run: the sink their full parts go to (parted_files.js),
// each written at the end of its file on disk, and what the run hands the
// page at its end. Made with no files on disk, it keeps every part in memory.
export class DiskRun {
    static inMemory() {
        return new DiskRun(null);
    }

    // files: name -> {handle, access, written, failed, closed}, or null.
    constructor(files) {
        this.files = files;
    }

    // Writes part at the end of node's file on disk; false when it cannot
    // (the part then stays in memory, as every later one of the file).
    take(node, part) {
        const file = this.files === null ? undefined : this.files.get(node.name);
        if (file === undefined || file.failed || node.keptBytes !== 0) return false;
        try {
            // The disk holds the file's first sentBytes bytes; a file
            // rewritten from its start (a cut back) sends them again.
            if (node.sentBytes === 0 && file.written !== 0) {
                file.access.truncate(0);
                file.written = 0;
            }
            if (file.written !== node.sentBytes) return false;
            if (file.access.write(part, {at: file.written}) === part.length) {
                file.written += part.length;
                return true;
            }
        } catch (error) {
            // Failed as a short write did: below.
        }
        file.failed = true;
        try {
            file.access.truncate(file.written);
        } catch (error) {
            // What lies past file.written is never read.
        }
        return false;
    }

    readBack(node, from, to) {
        const file = this.files === null ? undefined : this.files.get(node.name);
        if (file === undefined) throw new Error('those bytes are not on disk');
        const bytes = new Uint8Array(to - from);
        if (file.access.read(bytes, {at: from}) !== bytes.length) throw new Error('those bytes cannot be read back');
        return bytes;
    }

    // After the run: the named files of outputDir that hold bytes, each as
    // {name, file} (a File read from disk) or {name, pieces} (arrays, after
    // a File of the bytes on disk when a write failed part way), and the
    // buffers to transfer with the pieces. Every file is taken out of
    // outputDir.
    async finish(FS, outputDir, names) {
        if (this.files === null) return takePartedFiles(FS, outputDir, names);
        const files = [];
        const transfer = [];
        for (const {name, path, node} of filesIn(FS, outputDir, names)) {
            const onDisk = this.files.get(name);
            // The tail follows the full parts.
            const whole = node.parts.length === 0 && this.take(node, node.tail.subarray(0, node.tailUsed));
            onDisk.access.close();
            onDisk.closed = true;
            if (node.usedBytes > 0) {
                const file = await onDisk.handle.getFile();
                if (whole) {
                    files.push({name, file});
                } else {
                    const pieces = PartedFile.pieces(node);
                    const sent = node.sentBytes > 0 ? [file.slice(0, node.sentBytes)] : [];
                    files.push({name, pieces: [...sent, ...pieces]});
                    for (const piece of pieces) transfer.push(piece.buffer);
                }
            }
            FS.unlink(path);
        }
        this.end();
        return {files, transfer};
    }

    // Closes what the run left open; the run takes no more parts.
    end() {
        if (this.files !== null) {
            for (const file of this.files.values()) {
                if (!file.closed) file.access.close();
            }
        }
        this.files = null;
    }

    // The memory the run's full parts take elsewhere than in its files:
    // none, they are on disk or held by the files themselves.
    bytesInMemory() {
        return 0;
    }

    // The bytes of the run's files on disk.
    bytesOnDisk() {
        let bytes = 0;
        if (this.files !== null) for (const file of this.files.values()) bytes += file.written;
        return bytes;
    }
}

// Whether writing parts into folder takes several times longer than
// filling as many parts of new memory. A write that fails says nothing:
// false, as a run's failed writes fall back to memory on their own.
async function memoryIsFaster(folder) {
    const name = 'probe';
    let diskMs = Infinity;
    try {
        const handle = await folder.getFileHandle(name, {create: true});
        const access = await handle.createSyncAccessHandle();
        try {
            const part = new Uint8Array(PROBE_PART_BYTES).fill(10);
            access.write(part, {at: 0});
            for (let index = 1; index <= PROBE_PARTS; index++) {
                const start = performance.now();
                access.write(part, {at: index * part.length});
                diskMs = Math.min(diskMs, performance.now() - start);
            }
        } finally {
            access.close();
        }
    } catch (error) {
        return false;
    } finally {
        await folder.removeEntry(name).catch(() => {});
    }
    let memoryMs = Infinity;
    const parts = [];
    for (let index = 0; index < PROBE_PARTS; index++) {
        const start = performance.now();
        parts.push(new Uint8Array(PROBE_PART_BYTES).fill(10));
        memoryMs = Math.min(memoryMs, performance.now() - start);
    }
    return diskMs > DISK_SLOWER_AT_MOST * memoryMs;
}

// Resolves once the lock called name is held; it is held until the worker ends.
function holdLock(name) {
    return new Promise((granted, refused) => {
        navigator.locks.request(name, () => {
            granted();
            return new Promise(() => {});
        }).catch(refused);
    });
}

// Removes the folders left by pages that have closed: those whose lock no one holds.
async function removeFoldersOfClosedPages(root, ownName) {
    const names = [];
    for await (const name of root.keys()) {
        if (name.startsWith(DISK_FOLDER_PREFIX) && name !== ownName) names.push(name);
    }
    for (const name of names) {
        await navigator.locks.request(name, {ifAvailable: true}, async (lock) => {
            if (lock !== null) await root.removeEntry(name, {recursive: true}).catch(() => {});
        });
    }
}
