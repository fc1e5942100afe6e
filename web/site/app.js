// The page: picks the source, the given files or the folder to append in
// (folder_mode.js), starts a run with them (run.js), which shows the
// progress, the outcome (outcome_view.js) and the downloads (downloads.js).
// Here: the source picked or dropped, Convert, and the page taking a newer
// build of itself. Nothing is sent anywhere: the worker converts on this
// machine.
import {FolderMode} from './folder_mode.js';
import {settleOfflineCopy} from './offline.js';
import {element, page, showSummary} from './page.js';
import {Runs} from './run.js';

// index.html#profile (the page bench) has the worker count where each
// run's time goes (run_profile.js).
const runs = new Runs(location.hash === '#profile');
const folderMode = new FolderMode();

// The summary's content before the page asked for a source, put back once
// one is picked; null while the page is not asking.
let summaryBeforeAsking = null;

function askForSource() {
    if (summaryBeforeAsking === null) summaryBeforeAsking = [...page.summary.childNodes];
    showSummary(element('p', 'Pick a [vell] database first.'));
}

function sourcePicked() {
    if (page.source.files.length === 0) return;
    runs.sourcePicked(page.source.files[0], folderMode.chosen !== null);
    if (summaryBeforeAsking === null) return;
    showSummary(...summaryBeforeAsking);
    summaryBeforeAsking = null;
}

function startConversion() {
    if (runs.running) return;
    const source = page.source.files[0];
    if (!source) {
        askForSource();
        page.source.focus();
        page.source.click();
        return;
    }
    summaryBeforeAsking = null;
    runs.start({source, given: page.existing.files, folder: folderMode.chosen, replace: page.replace.checked});
}

// At most one reload a session: a build that keeps coming back newer
// must not make the page reload over and over.
function reloadedForNewBuild() {
    try {
        if (sessionStorage.getItem('reloadedForNewBuild')) return true;
        sessionStorage.setItem('reloadedForNewBuild', '1');
    } catch (error) {
        return true;  // nowhere to note it: no reload
    }
    return false;
}

// The page shown is the build it was loaded from: it becomes a newer one
// that takes over at once, unless the user has begun.
settleOfflineCopy(() => {
    if (page.source.files.length === 0 && !runs.running && !reloadedForNewBuild()) location.reload();
}).then(() => runs.settleOffline());
folderMode.offer();

function takeDroppedSource(event) {
    event.preventDefault();
    page.dropZone.classList.remove('dragging');
    const file = event.dataTransfer.files[0];
    if (!file) return;
    const transfer = new DataTransfer();
    transfer.items.add(file);
    page.source.files = transfer.files;
    page.source.dispatchEvent(new Event('change'));
}

// A file dropped beside the drop zone must not make the browser leave the page.
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', (event) => event.preventDefault());
page.dropZone.addEventListener('dragover', (event) => {
    event.preventDefault();
    page.dropZone.classList.add('dragging');
});
page.dropZone.addEventListener('dragleave', () => page.dropZone.classList.remove('dragging'));
page.dropZone.addEventListener('drop', takeDroppedSource);
page.source.addEventListener('change', sourcePicked);
page.form.addEventListener('submit', (event) => {
    event.preventDefault();
    startConversion();
});
