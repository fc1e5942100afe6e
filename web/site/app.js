// The page: picks the files (or the folder to append in, where the browser
// can give one: folder_choice.js), hands them to the worker, shows the
// progress and the outcome, and offers the region files for download.
// Nothing is sent anywhere: the worker converts on this machine.
import {foldersCanBeChosen, mayWriteIn, pickFolder, rememberFolder, rememberedFolder} from './folder_choice.js';
import {settleOfflineCopy} from './offline.js';

const page = {
    form: document.getElementById('form'),
    source: document.getElementById('source'),
    existing: document.getElementById('existing'),
    existingRow: document.getElementById('existing-row'),
    replace: document.getElementById('replace'),
    folderRow: document.getElementById('folder-row'),
    folder: document.getElementById('folder'),
    forgetFolder: document.getElementById('forget-folder'),
    folderHint: document.getElementById('folder-hint'),
    dropZone: document.getElementById('drop-zone'),
    description: document.getElementById('description'),
    convert: document.getElementById('convert'),
    progress: document.getElementById('progress'),
    summary: document.getElementById('summary'),
    findings: document.getElementById('findings'),
    downloads: document.getElementById('downloads'),
};

const normalCaption = page.description.textContent;
const normalFolderHint = page.folderHint.textContent;
// index.html#profile (the page bench) has the worker count where each
// run's time goes (run_profile.js).
const profiling = location.hash === '#profile';
const worker = new Worker(profiling ? 'worker.js#profile' : 'worker.js', {type: 'module'});

// Everything the page keeps between events.
const state = {
    running: false,
    // Convert waits for the engine, and for the service worker to have
    // fetched the site (a newer build found is taken before a run, not after it).
    engineReady: false,
    offlineSettled: false,
    // The region files as the engine names them ({file, id} for each, the
    // id being its download link's), known once the engine has started.
    regions: [],
    // The folder runs append in, or null: the given files and downloads.
    chosenFolder: null,
    downloadUrls: [],
    runStarted: 0,
    // Given files left out of the run, named in notes beside its result.
    ignoredNames: [],
    replacedFiles: [],
    // The summary's content before the page asked for a source, put back
    // once one is picked; null while the page is not asking.
    summaryBeforeAsking: null,
    // Tells a listing of findings still going on that a newer one began.
    findingsListing: 0,
};

function plural(count, one, many) {
    return `${count} ${count === 1 ? one : many}`;
}

function element(tag, text, className) {
    const node = document.createElement(tag);
    if (text !== undefined) node.textContent = text;
    if (className) node.className = className;
    return node;
}

function showSummary(...nodes) {
    page.summary.replaceChildren(...nodes);
}

function askForSource() {
    if (state.summaryBeforeAsking === null) state.summaryBeforeAsking = [...page.summary.childNodes];
    showSummary(element('p', 'Pick a [vell] database first.'));
}

function sourcePicked() {
    if (state.summaryBeforeAsking === null || page.source.files.length === 0) return;
    showSummary(...state.summaryBeforeAsking);
    state.summaryBeforeAsking = null;
}

// After a run the button that started it gives the focus back: the result
// takes it, so that a screen reader reads it, unless the focus went
// elsewhere meanwhile.
function focusResult() {
    const focused = document.activeElement;
    if (focused === null || focused === document.body || focused === page.convert) page.summary.focus();
}

function clearDownloads() {
    for (const url of state.downloadUrls) URL.revokeObjectURL(url);
    state.downloadUrls = [];
    page.downloads.replaceChildren();
}

// The given files that name a region file, by that name; other files are
// listed so that the page can say they were left out. Names that differ
// only in case name the same region file: the last one given is used and
// the others are listed as left out beside it.
function sortGivenFiles(files) {
    const byName = new Map();
    const ignored = [];
    const sameRegion = [];
    for (const file of files) {
        const region = state.regions.find((r) => r.file === file.name.toLowerCase());
        if (!region) {
            ignored.push(file.name);
            continue;
        }
        if (byName.has(region.file)) sameRegion.push(byName.get(region.file));
        byName.set(region.file, file);
    }
    const replaced = sameRegion.map((file) => ({name: file.name, usedInstead: byName.get(file.name.toLowerCase()).name}));
    return {given: [...byName.entries()].map(([name, file]) => ({name, file})), ignored, replaced};
}

function setRunning(on) {
    state.running = on;
    page.convert.disabled = on || !state.engineReady || !state.offlineSettled;
    page.form.setAttribute('aria-busy', String(on));
}

// Called as the engine and the service worker get ready.
function started() {
    setRunning(state.running);
}

function showChosenFolder(folder) {
    state.chosenFolder = folder;
    page.forgetFolder.hidden = folder === null;
    page.existingRow.hidden = folder !== null;
    page.folderHint.textContent = folder === null ? normalFolderHint
        : `Appending in the folder "${folder.name}": to its pale.dat, jap.dat and us.dat, created where missing.`;
}

async function chooseFolder() {
    try {
        const folder = await pickFolder();
        if (folder === null) return;
        showChosenFolder(folder);
        await rememberFolder(folder);
    } catch (error) {
        showSummary(element('p', `No folder: ${error.message || error}`, 'failure'));
    }
}

async function forgetFolder() {
    showChosenFolder(null);
    await rememberFolder(null);
    page.folder.focus();
}

async function offerFolders() {
    if (!foldersCanBeChosen()) return;
    page.folderRow.hidden = false;
    page.folder.addEventListener('click', chooseFolder);
    page.forgetFolder.addEventListener('click', forgetFolder);
    const folder = await rememberedFolder();
    if (folder !== null && state.chosenFolder === null) showChosenFolder(folder);
}

// Asked before each run in a folder: the browser asks the user once a visit.
async function folderWritable(folder) {
    try {
        if (await mayWriteIn(folder)) return true;
    } catch (error) {
        // Refused as well.
    }
    showSummary(element('p', `Quendra may not write in the folder "${folder.name}": allow it when the browser asks, or choose the folder again.`, 'failure'));
    focusResult();
    return false;
}

async function startConversion() {
    if (state.running) return;
    const source = page.source.files[0];
    if (!source) {
        askForSource();
        page.source.focus();
        page.source.click();
        return;
    }
    state.summaryBeforeAsking = null;
    const folder = state.chosenFolder;
    if (folder !== null) {
        setRunning(true);
        const allowed = await folderWritable(folder);
        setRunning(false);
        if (!allowed) return;
    }
    const {given, ignored, replaced} = folder ? {given: [], ignored: [], replaced: []} : sortGivenFiles(page.existing.files);
    clearDownloads();
    showFindings({findings: []});
    page.progress.max = Math.max(source.size, 1);
    page.progress.value = 0;
    showSummary(element('p', `Converting ${source.name}…`));
    setRunning(true);
    state.runStarted = performance.now();
    // The given files are re-read on every run: a run never starts from the previous result.
    const existing = given.map(({name, file}) => new File([file], name));
    state.ignoredNames = ignored;
    state.replacedFiles = replaced;
    worker.postMessage({source, existing, folder, replace: page.replace.checked});
}

// What the run did to one region file: records appended, or written in
// place of the sections of the same name (a replacing run).
function regionLine(region) {
    const records = plural(region.records, 'record', 'records');
    if (region.replaced === undefined) return `${region.file}: ${records} appended`;
    if (region.changedMeanwhile) return `${region.file}: not replaced, another program changed it meanwhile`;
    if (!region.replaced) return `${region.file}: ${records} written, left as it was`;
    return `${region.file}: ${records} written, ${plural(region.sectionsReplaced, 'section', 'sections')} replaced`;
}

// The records per region file; in a folder, also each file's size there now.
function summaryOfCounts(outcome, files, folder) {
    const list = element('ul', undefined, 'counts');
    for (const region of outcome.regions) {
        const inFolder = folder && files.find((file) => file.name === region.file);
        list.append(element('li', inFolder ? `${regionLine(region)}, now ${plural(inFolder.file.size, 'byte', 'bytes')}`
            : regionLine(region)));
    }
    list.append(element('li', `Cheats kept: ${outcome.cheatsKept}, dropped: ${outcome.cheatsDropped}`));
    list.append(element('li', `Lines read: ${outcome.linesRead}`));
    return list;
}

// Each region file arrives as a File on disk (the worker's own folder, or
// the chosen folder), read when the link is followed, or where the worker
// kept it in memory as a list of pieces (arrays, and a File of what went to
// disk before a write failed). A Blob of arrays copies them into the
// browser's storage (0.3 s for 73 MiB here), so the addresses are given
// just after the run is counted as finished, one file per task: the timed
// run does not wait for them. Until then a plain click gives the link's
// address at once, before the browser follows the link. Once given, the
// link's address is the file itself, whichever way the link is followed.
function offerDownloads(files, outcome) {
    const addressesToGive = [];
    for (const {name, pieces, file} of files) {
        const region = state.regions.find((r) => r.file === name);
        const {records} = outcome.regions.find((r) => r.file === name);
        const item = element('li');
        item.append(...downloadLink(name, region.id, {pieces, file}, addressesToGive),
                    element('span', `, ${plural(records, 'record', 'records')} added`, 'size'));
        page.downloads.append(item);
    }
    return addressesToGive;
}

// A link that downloads the bytes of file (a File, or pieces kept in
// memory) as name, and its size beside it; the function that gives it its
// address is added to addressesToGive.
function downloadLink(name, id, {pieces, file}, addressesToGive) {
    const size = file ? file.size : pieces.reduce((sum, piece) => sum + (piece instanceof Blob ? piece.size : piece.length), 0);
    const link = element('a', `Download ${name}`);
    link.id = id;
    link.href = `#${id}`;
    link.download = name;
    let waiting = file || pieces;
    const giveAddress = () => {
        // A new run may have taken the link away before its turn came.
        if (!waiting || !link.isConnected) return;
        const start = performance.now();
        const url = URL.createObjectURL(file || new Blob(waiting, {type: 'application/octet-stream'}));
        window.quendraLastRun.blobMs += performance.now() - start;
        waiting = null;  // the Blob holds the bytes now
        state.downloadUrls.push(url);
        link.href = url;
        link.dataset.ready = 'true';
    };
    link.addEventListener('click', giveAddress);
    addressesToGive.push(giveAddress);
    return [link, element('span', ` ${plural(size, 'byte', 'bytes')}`, 'size')];
}

// One link per task, each task queued after the previous one ran: the
// page's other tasks get their turn between files.
function giveAddressesInTurn(addressesToGive) {
    if (addressesToGive.length === 0) return;
    setTimeout(() => {
        addressesToGive[0]();
        giveAddressesInTurn(addressesToGive.slice(1));
    });
}

// What the run left out of the region files, with the source line of each:
// the first thousand, then how many more, and a link to the whole list as
// a text file (the engine wrote it as it went). A thousand list items take
// the browser a tenth of a second and more to lay out, which the result
// need not wait for: the first ones are listed with it and the rest in the
// tasks after, #findings being aria-busy until the list is whole.
const FINDINGS_AT_ONCE = 100;
const FINDINGS_PER_TASK = 300;

function showFindings(outcome, wholeList = null, addressesToGive = []) {
    const findings = outcome.findings || [];
    const listing = ++state.findingsListing;
    page.findings.hidden = findings.length === 0;
    if (findings.length === 0) {
        page.findings.replaceChildren();
        page.findings.removeAttribute('aria-busy');
        return;
    }
    const list = element('ul');
    const items = findings.map(([line, text]) => () => element('li', line > 0 ? `Line ${line}: ${text}` : text));
    if (outcome.findingsNotKept > 0) {
        items.push(() => element('li', `and ${outcome.findingsNotKept} more (all of them in the list to download)`));
    }
    const listFrom = (from, count) => {
        if (listing !== state.findingsListing) return;
        list.append(...items.slice(from, from + count).map((item) => item()));
        const done = from + count >= items.length;
        page.findings.setAttribute('aria-busy', String(!done));
        if (!done) setTimeout(() => listFrom(from + count, FINDINGS_PER_TASK));
    };
    const heading = element('h3', 'Left out of the region files');
    if (wholeList === null) {
        page.findings.replaceChildren(heading, list);
    } else {
        const whole = element('p', undefined, 'whole-list');
        whole.append(...downloadLink(wholeList.name, 'download-findings', wholeList, addressesToGive),
                     element('span', `: all ${plural(outcome.findingsTotal, 'finding', 'findings')}, a line each`, 'size'));
        page.findings.replaceChildren(heading, whole, list);
    }
    listFrom(0, FINDINGS_AT_ONCE);
}

function ignoredNote() {
    const notes = state.replacedFiles.map(({name, usedInstead}) =>
        element('p', `Left out (${usedInstead} used as ${usedInstead.toLowerCase()}): ${name}`, 'note'));
    if (state.ignoredNames.length > 0) {
        const names = state.regions.map((region) => region.file);
        const these = `${names.slice(0, -1).join(', ')} or ${names[names.length - 1]}`;
        notes.unshift(element('p', `Left out (not ${these}): ${state.ignoredNames.join(', ')}`, 'note'));
    }
    return notes;
}

// Where the run appended, and each file of the folder it could not write:
// left as it was before the run, or as another program left it.
function folderNotes(folder) {
    if (!folder) return [];
    return [element('p', `Appended in the folder "${folder.name}".`, 'note'),
            ...folder.failures.map(({name, message, changedMeanwhile}) => element('p',
                `Not written: ${name} (${message}); it keeps ${changedMeanwhile ? 'what that program left in it'
                    : 'what it held before this run'}.`, 'failure'))];
}

function showOutcome({outcome, files, findings, memory, folder}) {
    window.quendraLastRun = {ms: performance.now() - state.runStarted, memory, outcome, blobMs: 0};
    page.description.textContent = normalCaption;
    const addressesToGive = [];
    showFindings(outcome, findings || null, addressesToGive);
    if (outcome.status === 'browsed') {
        showSummary(element('p', `${outcome.caption}: pick a [vell] database.`, 'failure'));
        page.progress.value = 0;
        page.source.focus();
        return [];
    }
    if (outcome.status === 'failed') {
        // The bar stays where the reading stopped.
        showSummary(element('p', outcome.caption, 'failure'), element('p', outcome.story, 'story'),
                    element('p', outcome.appendedBefore, 'story'),
                    summaryOfCounts(outcome, files, folder), ...folderNotes(folder), ...ignoredNote());
    } else {
        page.progress.value = page.progress.max;
        const converted = folder && folder.failures.length > 0 ? 'Converted, but not all written.' : 'Converted.';
        showSummary(element('p', converted), summaryOfCounts(outcome, files, folder), ...folderNotes(folder),
                    ...ignoredNote());
    }
    return [...offerDownloads(files, outcome), ...addressesToGive];
}

// Scripts driving the page wait for this count to grow.
function countFinishedRun() {
    page.form.dataset.runs = String(Number(page.form.dataset.runs || 0) + 1);
}

function takeMessage({data}) {
    switch (data.type) {
        case 'ready':
            state.regions = data.regionFiles.map((file) => ({file, id: `download-${file.replace(/\.dat$/, '')}`}));
            state.engineReady = true;
            started();
            break;
        case 'caption':
            page.description.textContent = data.text;
            break;
        case 'progress':
            page.progress.value = data.bytes;
            break;
        case 'done': {
            const received = performance.now();
            setRunning(false);
            const addressesToGive = showOutcome(data);
            if (data.profile) {
                const at = (ms) => performance.timeOrigin + ms;
                window.quendraLastRun.profile = {worker: data.profile, pageStart: at(state.runStarted),
                                                 doneReceived: at(received), shown: at(performance.now())};
            }
            if (data.outcome.status !== 'browsed') focusResult();
            countFinishedRun();
            giveAddressesInTurn(addressesToGive);
            break;
        }
        case 'error':
            setRunning(false);
            page.description.textContent = normalCaption;
            showSummary(element('p', `Failed: ${data.message}`, 'failure'));
            focusResult();
            countFinishedRun();
            break;
    }
}

worker.onmessage = takeMessage;
settleOfflineCopy().then((newerBuild) => {
    // The page shown is the build it was loaded from: it becomes the new
    // one at once unless the user has begun.
    if (newerBuild && page.source.files.length === 0 && !reloadedForNewBuild()) {
        location.reload();
        return;
    }
    state.offlineSettled = true;
    started();
});
offerFolders();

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
