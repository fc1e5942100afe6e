// A run that appends in a folder of the user's (a FileSystemDirectoryHandle
// the page hands over). Before the run each region file there is shown to
// the engine as a file of the output folder whose bytes stay in the user's
// folder (PartedFile's kept bytes): its size and last byte are the real
// ones, and nothing of it is copied. A region file's name taken by a folder
// is a folder in the output folder too, so the run fails on it as it does
// on the desktop. Once the run has ended, what each file gained is written
// at its end through one writable stream and committed, failed run or not:
// the records before a failure stay, the failing one never got into the
// parts.
'use strict';

// Sets up outputDir for a run into folder.
async function showFolderToEngine(FS, folder, outputDir, names) {
    for (const name of names) {
        const path = `${outputDir}/${name}`;
        let handle;
        try {
            handle = await folder.getFileHandle(name);
        } catch (error) {
            if (error.name === 'TypeMismatchError') FS.mkdir(path);
            else if (error.name !== 'NotFoundError') throw error;
            continue;
        }
        const file = await handle.getFile();
        FS.writeFile(path, new Uint8Array(0));
        PartedFile.keepBytesOf(FS.lookupPath(path).node, file);
    }
}

function changedFileAt(FS, path) {
    const found = FS.analyzePath(path);
    if (!found.exists || !FS.isFile(found.object.mode)) return null;
    return PartedFile.changed(found.object) ? found.object : null;
}

// Parts are written a batch at a time, each batch as one Blob: a write per
// 1 MiB part costs a round trip to the browser each (1.5-2.3 s for the
// bench's 112 MiB here, about 1 s in batches), and one Blob of a whole file
// would hold a second copy of all of it at once.
const PARTS_PER_WRITE = 16;

function batchesOf(pieces) {
    const batches = [];
    for (let at = 0; at < pieces.length; at += PARTS_PER_WRITE) batches.push(pieces.slice(at, at + PARTS_PER_WRITE));
    return batches;
}

// Writes node's parts into the file name of folder, after its kept bytes.
async function appendParts(folder, name, node) {
    const handle = await folder.getFileHandle(name, {create: true});
    const writable = await handle.createWritable({keepExistingData: true});
    try {
        await writable.seek(node.keptBytes);
        for (const batch of batchesOf(PartedFile.pieces(node))) await writable.write(new Blob(batch));
        if (node.keptBytes === 0) await writable.truncate(node.usedBytes);
    } catch (error) {
        await writable.abort().catch(() => {});
        throw error;
    }
    await writable.close();
}

// Writes what the run added to each region file into folder, the files at
// the same time. Returns the files that could not be written, each with
// the reason; such a file keeps the bytes it had before the run.
async function appendInFolder(FS, folder, outputDir, names) {
    const outcomes = await Promise.all(names.map(async (name) => {
        const node = changedFileAt(FS, `${outputDir}/${name}`);
        if (node === null) return null;
        try {
            await appendParts(folder, name, node);
            return null;
        } catch (error) {
            return {name, message: String(error && error.message ? error.message : error)};
        }
    }));
    return outcomes.filter((failure) => failure !== null);
}

// The region files folder holds after the run, as Files read from disk
// when a download asks for them; empty files are left out.
async function filesInFolder(folder, names) {
    const files = [];
    for (const name of names) {
        try {
            const file = await (await folder.getFileHandle(name)).getFile();
            if (file.size > 0) files.push({name, file});
        } catch (error) {
            // Not there, or not a file: nothing to offer.
        }
    }
    return files;
}
