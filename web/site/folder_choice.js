// The folder a run appends in, where the browser can hand a folder to the
// page (the File System Access API: showDirectoryPicker). Picked with
// "Choose folder", remembered between visits (its handle in IndexedDB),
// and asked write permission for before a run; the browser asks the user
// again once per visit.
const FOLDER_DATABASE = 'quendra';
const FOLDER_STORE = 'folders';
const FOLDER_KEY = 'region files';

export function foldersCanBeChosen() {
    return typeof window.showDirectoryPicker === 'function' && typeof indexedDB === 'object';
}

function openFolderDatabase() {
    return new Promise((resolve, reject) => {
        const request = indexedDB.open(FOLDER_DATABASE, 1);
        request.onupgradeneeded = () => request.result.createObjectStore(FOLDER_STORE);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
    });
}

// Runs act(store) in one transaction and resolves to its request's result.
async function inFolderStore(mode, act) {
    const database = await openFolderDatabase();
    try {
        return await new Promise((resolve, reject) => {
            const request = act(database.transaction(FOLDER_STORE, mode).objectStore(FOLDER_STORE));
            request.onsuccess = () => resolve(request.result);
            request.onerror = () => reject(request.error);
        });
    } finally {
        database.close();
    }
}

// The folder chosen on an earlier visit, or null; storage the browser
// refuses counts as none.
export async function rememberedFolder() {
    try {
        return (await inFolderStore('readonly', (store) => store.get(FOLDER_KEY))) || null;
    } catch (error) {
        return null;
    }
}

// Keeps folder for later visits; null forgets it. Where storage is
// refused, the folder holds for this visit only.
export async function rememberFolder(folder) {
    try {
        await inFolderStore('readwrite', (store) => (folder ? store.put(folder, FOLDER_KEY) : store.delete(FOLDER_KEY)));
    } catch (error) {
        // Nothing to do: the page still has the folder until it is closed.
    }
}

// The folder the user picks, or null when the picker was cancelled.
export async function pickFolder() {
    try {
        return await window.showDirectoryPicker({id: 'region-files', mode: 'readwrite'});
    } catch (error) {
        if (error.name === 'AbortError') return null;
        throw error;
    }
}

// Whether the page may write in folder, asking the user when the browser
// has not granted it yet. Needs the click that started the run.
export async function mayWriteIn(folder) {
    const mode = {mode: 'readwrite'};
    if ((await folder.queryPermission(mode)) === 'granted') return true;
    return (await folder.requestPermission(mode)) === 'granted';
}
