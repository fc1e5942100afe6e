// The folder mode's controls: Choose folder and Forget folder, shown where
// the browser can hand the page a folder (folder_choice.js), the hint that
// names the chosen folder, and the write permission asked before each run
// in it.
import {foldersCanBeChosen, mayWriteIn, pickFolder, rememberFolder, rememberedFolder} from './folder_choice.js';
import {captions, element, focusResult, page, showSummary} from './page.js';

export class FolderMode {
    constructor() {
        // The folder runs append in, or null: the given files and downloads.
        this.chosen = null;
    }

    // Shows the folder buttons where folders can be chosen, with the
    // folder remembered from an earlier visit.
    async offer() {
        if (!foldersCanBeChosen()) return;
        page.folderRow.hidden = false;
        page.folder.addEventListener('click', () => this.choose());
        page.forgetFolder.addEventListener('click', () => this.forget());
        const folder = await rememberedFolder();
        if (folder !== null && this.chosen === null) this.show(folder);
    }

    show(folder) {
        this.chosen = folder;
        page.forgetFolder.hidden = folder === null;
        page.existingRow.hidden = folder !== null;
        page.folderHint.textContent = folder === null ? captions.folderHint
            : `Appending in the folder "${folder.name}": to its pale.dat, jap.dat and us.dat, created where missing.`;
    }

    async choose() {
        try {
            const folder = await pickFolder();
            if (folder === null) return;
            this.show(folder);
            await rememberFolder(folder);
        } catch (error) {
            showSummary(element('p', `No folder: ${error.message || error}`, 'failure'));
        }
    }

    async forget() {
        this.show(null);
        await rememberFolder(null);
        page.folder.focus();
    }
}

// Asked before each run in a folder: the browser asks the user once a
// visit. False, the page saying why, when the page may not write there.
export async function folderWritable(folder) {
    try {
        if (await mayWriteIn(folder)) return true;
    } catch (error) {
        // Refused as well.
    }
    showSummary(element('p', `Quendra may not write in the folder "${folder.name}": allow it when the browser asks, or choose the folder again.`, 'failure'));
    focusResult();
    return false;
}
