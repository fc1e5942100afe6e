// Converts one source with the native quendra-convert and with the page in
// headless Chromium, and prints both side by side with the goals:
//   the page within 1.5x the native time (the page's time runs from the
//   click on Convert to the page's own signal that the run ended, the
//   result on the page; Convert is clicked a second after the source is
//   picked, as a person is quickest);
//   the page's memory (its JS heap, the worker's JS heap where Chromium
//   reports it, the WebAssembly memory, the room the region files take in
//   the worker and the chunk of the source at hand) at most
//   source + outputs + 32 MiB. The region files themselves are the
//   outputs: on disk (the worker's folder of the origin-private file
//   system), or where the browser cannot keep them there, in the worker
//   during the run and then moved to the page.
// The page runs in two kinds of browser window: a normal one (a profile on
// disk, launchPersistentContext) and a private one (a context with no
// profile, browser.newContext(), as an incognito window), whose storage
// (the origin-private file system among it) lives in memory; each kind has
// its own time, memory and goal rows, and the page's runs alternate
// between the kinds.
// The page's downloads must equal the native outputs byte for byte, in
// both kinds of window.
// With --folder the page also runs in its folder mode, each run after a
// run of the plain page: the region files are appended in a folder (one of
// the origin-private file system, standing for a picked folder; emptied
// before each run), within 1.1x the floor of writing the region files
// through writable streams with nothing else running (the folder takes the
// bytes slower than the engine makes them), and in memory at most
// 151 MiB. Each run has a browser of its own.
// The native program is timed as a user runs it (quendra-convert -q -o DIR
// SOURCE, the region files written to a folder), alone: NATIVE_RUNS times
// (at least) before the page's server starts and any browser runs, and
// once after each page run, its browser closed and the server idle, so
// that both sides are timed in the same stretch of the machine's time
// (its speed drifts: the read floor measured 0.282 s in one bench run and
// 0.373 s in the next). The median of all is the baseline; the spread of
// each group is shown.
import {spawnSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {createReadStream} from 'node:fs';
import {mkdtemp, readdir, rm, stat} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {parseArgs} from 'node:util';

const {startStaticServer} = await import(new URL('../../web/serve.mjs', import.meta.url));
const {launchBrowser} = await import(new URL('../../web/tests/browser.mjs', import.meta.url));
const {listedFindings, openPage, REGION_LINKS} = await import(new URL('../../web/tests/page_driver.mjs', import.meta.url));

const MIB = 1024 * 1024;
const TIME_GOAL = 1.5;
const FOLDER_TIME_GOAL = 1.1;  // of the write floor
const MEMORY_GOAL = 151 * MIB;
// The engine's WebAssembly memory when it starts (emscripten's default).
const WASM_START = 16 * MIB;
const NATIVE_RUNS = 5;
// From the source picked to Convert clicked, as a person is quickest.
const PICK_TO_CLICK_MS = 1000;
// The kinds of browser window the page runs in.
const KINDS = [
    {name: 'normal profile', inPrivate: false},
    {name: 'private context', inPrivate: true},
];

const {values: args} = parseArgs({
    options: {
        site: {type: 'string'},
        convert: {type: 'string'},
        source: {type: 'string'},
        runs: {type: 'string', default: '3'},
        'not-isolated': {type: 'boolean', default: false},
        folder: {type: 'boolean', default: false},
        // A source of dropped cheats: its time is shown, not judged (a few
        // tenths of a second of the page's own are most of it), and its
        // memory must not grow with the findings.
        findings: {type: 'boolean', default: false},
    },
});
const runs = Number(args.runs);

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function sha256(path) {
    return new Promise((resolve, reject) => {
        const hash = createHash('sha256');
        createReadStream(path).on('data', (chunk) => hash.update(chunk)).on('end', () => resolve(hash.digest('hex')))
            .on('error', reject);
    });
}

async function outputsOf(dir) {
    const files = {};
    for (const name of (await readdir(dir)).sort()) {
        const path = join(dir, name);
        files[name] = {size: (await stat(path)).size, hash: await sha256(path)};
    }
    return files;
}

// Times count native runs; outputs: the last run's files (name, size,
// hash), read only where asked for (keepOutputs), after the clock stops.
async function runNative(count, {keepOutputs = true} = {}) {
    const times = [];
    let outputs = null;
    for (let run = 0; run < count; run++) {
        const out = await mkdtemp(join(tmpdir(), 'quendra-native-'));
        const start = process.hrtime.bigint();
        // Quiet, as a user runs it when only the files matter: the page's
        // findings are counted below.
        const result = spawnSync(args.convert, ['-q', '-o', out, args.source], {stdio: ['ignore', 'ignore', 'pipe']});
        times.push(Number(process.hrtime.bigint() - start) / 1e9);
        if (result.status !== 0) throw new Error(`quendra-convert failed: ${result.status}`);
        if (keepOutputs && run === count - 1) outputs = await outputsOf(out);
        await rm(out, {recursive: true, force: true});
    }
    return {times, outputs};
}

// Counts the longest pause of the page's own thread while the worker converts.
function startResponsivenessProbe() {
    window.benchLongestPause = 0;
    let last = performance.now();
    window.benchProbe = setInterval(() => {
        const now = performance.now();
        window.benchLongestPause = Math.max(window.benchLongestPause, now - last);
        last = now;
    }, 10);
}

// The page tells of each run through events on window (web/site/run.js):
// window.benchRunFinished resolves to the detail of its first
// quendra:run-finished ({ms, outcome, memory, profile, error}), and
// window.benchLinksReady to that of quendra:links-ready ({blobMs});
// window.benchStamps tells when the button was pressed and when the page
// told that the run ended (ms since the epoch, on the page's clock).
function watchForFinishedRun() {
    const now = () => performance.timeOrigin + performance.now();
    const first = (name) => new Promise((resolve) => window.addEventListener(name, (event) => resolve(event.detail),
                                                                              {once: true}));
    window.benchStamps = {};
    document.addEventListener('mousedown', () => (window.benchStamps.pressed = now()), {capture: true, once: true});
    window.benchRunFinished = first('quendra:run-finished').then((run) => {
        window.benchStamps.counted = now();
        return run;
    });
    window.benchLinksReady = first('quendra:links-ready');
}

function linesIn(path) {
    return new Promise((resolve, reject) => {
        let lines = 0;
        createReadStream(path).on('data', (chunk) => {
            for (let at = chunk.indexOf(10); at !== -1; at = chunk.indexOf(10, at + 1)) lines++;
        }).on('end', () => resolve(lines)).on('error', reject);
    });
}

async function downloadedOutputs(page) {
    const files = {};
    for (const [name, selector] of Object.entries(REGION_LINKS)) {
        if ((await page.$(selector)) === null) continue;
        const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
        const path = await download.path();
        files[name] = {size: (await stat(path)).size, hash: await sha256(path)};
        await download.delete();
    }
    return files;
}

// The folder picker hands out an emptied private folder.
function pickerOfEmptiedFolder() {
    window.showDirectoryPicker = async () => {
        const root = await navigator.storage.getDirectory();
        await root.removeEntry('bench', {recursive: true}).catch(() => {});
        return root.getDirectoryHandle('bench', {create: true});
    };
}

// Without a folder (the files are given and downloaded), or in a new
// empty one.
async function chooseMode(page, inFolder) {
    if (!inFolder) {
        if (await page.isVisible('#forget-folder')) await page.click('#forget-folder');
        return;
    }
    await page.click('#folder');
    await page.waitForFunction(() => document.getElementById('folder-hint').textContent.includes('"bench"'));
}

async function runPage(browser, url, checkOutputs, inFolder = false, profiled = false) {
    const page = await openPage(browser.context, profiled ? `${url}index.html#profile` : url);
    await chooseMode(page, inFolder);
    await page.setInputFiles('#source', args.source);
    // A person picks the source in the file dialog, then moves to Convert
    // and clicks it: a second at the quickest. The page uses that second:
    // it begins reading the source (as far as its four read-ahead chunks
    // hold), warms its engine up, and makes ready where the region files
    // go.
    await page.waitForTimeout(PICK_TO_CLICK_MS);
    await page.evaluate(startResponsivenessProbe);
    const pageHeapBefore = await page.evaluate(() => performance.memory.usedJSHeapSize);
    // The clock runs from a plain mouse click (where the button is was asked
    // before, so none of the driver's checks before a click are timed) to
    // the page telling that the run has finished (no polling).
    const button = await page.locator('#convert').boundingBox();
    await page.evaluate(watchForFinishedRun);
    const start = process.hrtime.bigint();
    const clickedAt = performance.timeOrigin + performance.now();
    await page.mouse.click(button.x + button.width / 2, button.y + button.height / 2);
    // The run's detail is carried out of the page after the clock stops.
    await page.evaluate(() => window.benchRunFinished.then(() => true));
    const heardSeconds = Number(process.hrtime.bigint() - start) / 1e9;
    const noticedAt = performance.timeOrigin + performance.now();
    const facts = await page.evaluate(async () => {
        clearInterval(window.benchProbe);
        const run = await window.benchRunFinished;
        return {
            outcome: run.outcome,
            ownSeconds: run.ms / 1000,
            memory: run.memory,
            profile: run.profile,
            error: run.error,
            pageHeap: performance.memory.usedJSHeapSize,
            longestPause: window.benchLongestPause,
        };
    });
    if (facts.outcome?.status !== 'converted') {
        throw new Error(`the page did not convert: ${facts.error || JSON.stringify(facts.outcome)}`);
    }
    facts.findingsShown = (await listedFindings(page)).length;
    if (checkOutputs && (await page.$('#download-findings')) !== null) {
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-findings')]);
        facts.findingsFileLines = await linesIn(await download.path());
        await download.delete();
    }
    facts.stamps = await page.evaluate(() => window.benchStamps);
    if (profiled) {
        // The Blobs are made after the run is counted, one file per task.
        facts.blobMs = await page.evaluate(async () => (await window.benchLinksReady).blobMs);
    }
    const outputs = checkOutputs ? await downloadedOutputs(page) : null;
    await page.close();
    // The run's time: from the click to the page's own signal that it
    // ended (its clock and this one both count from the epoch on one
    // machine). The bench hears of it one round trip later; that wait is
    // the driver's, not the user's, and is shown apart.
    const seconds = (facts.stamps.counted - clickedAt) / 1000;
    return {seconds, heardSeconds, clickedAt, noticedAt, outputs, pageHeapBefore, ...facts};
}

// The profiled run's time in its parts: stamps of the bench, the page and
// the worker (all ms since the epoch, on one machine's clock) from the
// click to the bench noticing the run counted, and inside the engine the
// time it spent in each kind of call to JavaScript, the rest being its own.
function printTimeSplit(kind, run) {
    const {worker, pageStart, doneReceived, shown} = run.profile;
    const {stamps, parts} = worker;
    const partMs = (kind) => (parts[kind] ? parts[kind].ms : 0);
    const callsOf = (kind) => (parts[kind] ? `${parts[kind].calls} calls` : '');
    const total = run.stamps.counted - run.clickedAt;
    const rows = [
        ['reading the File (waits for chunks, copies into WebAssembly memory)', partMs('read'), callsOf('read')],
        ["the engine's own work (parsing, building records)", worker.engineOwnMs, ''],
        ['moving region-file parts out of WebAssembly memory (writes)', partMs('write'), callsOf('write')],
        ['anything else:', null, ''],
        ['  opening, closing and asking about region files', partMs('fileCalls'), callsOf('fileCalls')],
        ['  copies of 512 bytes and more, through JavaScript', partMs('bigCopies'), callsOf('bigCopies')],
        ['  progress captions and the clock', partMs('progress'), callsOf('progress')],
        ['  WebAssembly memory growing', partMs('memoryGrowth'), callsOf('memoryGrowth')],
        ['  other calls to JavaScript', partMs('other'), callsOf('other')],
        ['  the click reaching the page', run.stamps.pressed - run.clickedAt, ''],
        ['  the page starting the run', pageStart - run.stamps.pressed, ''],
        ['  before the engine (File to the worker, source mounted)', stamps.engineStart - pageStart, ''],
        ['  after the engine (outcome, files closed and taken out)', stamps.posted - stamps.engineEnd, ''],
        ['  the files handed to the page', doneReceived - stamps.posted, ''],
        ['  the result shown (summary, findings, links)', shown - doneReceived, ''],
        ['  the run counted (the signal the time runs to)', run.stamps.counted - shown, ''],
        ['  the timing wrappers themselves (taken out of the above)', null,
         `${worker.calls} calls, ${worker.wrapperMs.toFixed(0)} ms`],
    ];
    console.log(`where the page's time goes in a ${kind} (one more run, its engine's calls to JavaScript timed;` +
                ` ${(total / 1000).toFixed(3)} s from the click, ${((shown - pageStart) / 1000).toFixed(3)} s on the page's clock):`);
    const line = (label, ms, note) => console.log(`${label.padEnd(72)}${ms === null ? ''.padStart(10) : `${ms.toFixed(0)} ms`.padStart(10)}` +
        `${ms === null ? ''.padStart(7) : `${(100 * ms / total).toFixed(1)}%`.padStart(7)}  ${note}`);
    for (const [label, ms, note] of rows) line(label, ms, note);
    line('total from the click to the page\'s signal', total, '');
    line('the bench told of it (after the run\'s time)', run.noticedAt - run.stamps.counted, '');
    line('making the Blobs (after the run is counted, outside its time)', run.blobMs, '');
}

function row(cells) {
    return cells.map((cell, i) => (i === 0 ? String(cell).padEnd(34) : String(cell).padStart(14))).join(' ');
}

const sourceBytes = (await stat(args.source)).size;
const nativeRuns = Math.max(NATIVE_RUNS, runs);
console.log(`source ${args.source}: ${(sourceBytes / MIB).toFixed(1)} MiB, ${runs} page runs in each kind of window` +
            ` and ${nativeRuns + runs * KINDS.length} native runs alone (medians)`);

const nativeAlone = await runNative(nativeRuns);
const server = await startStaticServer(args.site, 0, {isolated: !args['not-isolated']});
// Each run in a browser of its own: the service worker keeps the site's
// renderer process alive between pages, and a page's heap would count what
// the previous page left behind.
async function runInFreshBrowser(checkOutputs, inFolder, profiled = false, inPrivate = false) {
    const browser = await launchBrowser({extraArgs: ['--enable-precise-memory-info'], inPrivate});
    try {
        await browser.context.addInitScript(pickerOfEmptiedFolder);
        return await runPage(browser, server.url, checkOutputs, inFolder, profiled);
    } finally {
        await browser.close();
    }
}

// The floor under the folder mode: the region files' bytes written into an
// empty private folder through one writable stream per file, 16 MiB a
// write, the files at the same time, with no conversion running. Seconds.
async function writeFloor(sizes) {
    const browser = await launchBrowser();
    try {
        const page = await browser.context.newPage();
        await page.goto(`${server.url}index.html#write-floor`);
        return await page.evaluate(async (fileSizes) => {
            const code = `onmessage = async ({data}) => {
                const root = await navigator.storage.getDirectory();
                await root.removeEntry('floor', {recursive: true}).catch(() => {});
                const folder = await root.getDirectoryHandle('floor', {create: true});
                const batch = 16 * 1024 * 1024;
                const start = performance.now();
                await Promise.all(data.map(async (size, index) => {
                    const handle = await folder.getFileHandle('f' + index, {create: true});
                    const writable = await handle.createWritable({keepExistingData: true});
                    for (let at = 0; at < size; at += batch) {
                        await writable.write(new Blob([new Uint8Array(Math.min(batch, size - at)).fill(65)]));
                    }
                    await writable.close();
                }));
                postMessage((performance.now() - start) / 1000);
            };`;
            const worker = new Worker(URL.createObjectURL(new Blob([code], {type: 'text/javascript'})));
            return new Promise((resolve) => {
                worker.onmessage = ({data}) => resolve(data);
                worker.postMessage(fileSizes);
            });
        }, sizes);
    } finally {
        await browser.close();
    }
}

// The floor under the page: the source read through File.stream() in a
// worker, as the page's reading worker reads it (into one buffer used over
// and over, where the browser offers a byte stream), with nothing else
// running; the bytes are counted, not kept. Seconds. The page is a bare
// file input at the site's origin, not index.html: the site's page starts
// its engine, compiles the WebAssembly and installs its service worker as
// it loads, and a read timed beside all that measured 0.57 s where the
// same read on a quiet page took 0.18 s.
async function readFloor() {
    const browser = await launchBrowser();
    try {
        const page = await browser.context.newPage();
        await page.goto(`${server.url}read-floor`);
        await page.setContent('<input type="file" id="source">');
        await page.setInputFiles('#source', args.source);
        return await page.evaluate(async () => {
            const code = `onmessage = async ({data: file}) => {
                const start = performance.now();
                const stream = file.stream();
                let byob = null;
                try {
                    byob = stream.getReader({mode: 'byob'});
                } catch (error) {
                    // Not a byte stream: pieces in arrays of their own.
                }
                const plain = byob ? null : stream.getReader();
                let buffer = new ArrayBuffer(1024 * 1024);
                let bytes = 0;
                for (;;) {
                    const {done, value} = byob ? await byob.read(new Uint8Array(buffer)) : await plain.read();
                    if (done) break;
                    bytes += value.length;
                    if (byob) buffer = value.buffer;
                }
                postMessage({seconds: (performance.now() - start) / 1000, bytes});
            };`;
            const worker = new Worker(URL.createObjectURL(new Blob([code], {type: 'text/javascript'})));
            const {seconds, bytes} = await new Promise((resolve) => {
                worker.onmessage = ({data}) => resolve(data);
                worker.postMessage(document.getElementById('source').files[0]);
            });
            if (bytes !== document.getElementById('source').files[0].size) throw new Error(`read ${bytes} bytes`);
            return seconds;
        });
    } finally {
        await browser.close();
    }
}

const runsOf = new Map(KINDS.map((kind) => [kind, []]));
const nativeBetween = [];
const profiledRunOf = new Map();
const readFloorRuns = [];
const folderRuns = [];
const floorRuns = [];
try {
    for (let run = 0; run < runs; run++) {
        for (const kind of KINDS) {
            runsOf.get(kind).push(await runInFreshBrowser(run === 0, false, false, kind.inPrivate));
            // Between page runs, no browser running: native in the same
            // stretch of the machine's time as the page.
            nativeBetween.push(...(await runNative(1, {keepOutputs: false})).times);
        }
        readFloorRuns.push(await readFloor());
        if (!args.folder) continue;
        folderRuns.push(await runInFreshBrowser(run === 0, true));
        floorRuns.push(await writeFloor(Object.values(nativeAlone.outputs).map((file) => file.size)));
    }
    // One more run of each kind, not counted above, tells where the page's time goes.
    for (const kind of KINDS) profiledRunOf.set(kind, await runInFreshBrowser(false, false, true, kind.inPrivate));
} finally {
    await server.close();
}
const nativeTimes = [...nativeAlone.times, ...nativeBetween];
const native = {seconds: median(nativeTimes), outputs: nativeAlone.outputs};
const pageRuns = runsOf.get(KINDS[0]);

const outputBytes = Object.values(native.outputs).reduce((sum, file) => sum + file.size, 0);
// The region files are in the worker while the run lasts, then move to the
// page uncopied (the page's heap after the run holds them): the larger of
// the two moments is the run's peak, never their sum.
const duringRun = (r) => r.pageHeapBefore + (r.memory.workerHeap || 0) + r.memory.wasm + r.memory.files + r.memory.sourceChunk;
const afterRun = (r) => r.pageHeap + (r.memory.workerHeap || 0) + r.memory.wasm;
const memoryOf = (r) => Math.max(duringRun(r), afterRun(r));
const sorted = (files) => JSON.stringify(Object.keys(files).sort().map((name) => [name, files[name]]));
const mib = (bytes) => `${(bytes / MIB).toFixed(1)} MiB`;
const secs = (seconds) => `${seconds.toFixed(3)} s`;
const spread = (times) => `${secs(Math.min(...times))} / ${secs(median(times))} / ${secs(Math.max(...times))}`;

console.log(`native alone (quendra-convert -q -o DIR, min / median / max): ${nativeRuns} runs before the page` +
            ` ${spread(nativeAlone.times)}, ${nativeBetween.length} between its runs ${spread(nativeBetween)},` +
            ` all ${spread(nativeTimes)}`);
console.log(row(['', 'native', 'page', 'page/native']));
const verdicts = [];
const pageFacts = new Map();
for (const kind of KINDS) {
    const kindRuns = runsOf.get(kind);
    const seconds = median(kindRuns.map((r) => r.seconds));
    const ownSeconds = median(kindRuns.map((r) => r.ownSeconds));
    const memory = Math.max(...kindRuns.map(memoryOf));
    const same = sorted(kindRuns[0].outputs) === sorted(native.outputs);
    pageFacts.set(kind, {seconds, memory, same});
    console.log(row([`time, ${kind.name}`, secs(native.seconds), secs(seconds), (seconds / native.seconds).toFixed(2)]));
    console.log(row([`  on the page's own clock`, '', secs(ownSeconds), (ownSeconds / native.seconds).toFixed(2)]));
    const heard = median(kindRuns.map((r) => r.heardSeconds));
    console.log(row([`  until the bench heard of it`, '', secs(heard), (heard / native.seconds).toFixed(2)]));
    console.log(`  page runs (min / median / max): ${spread(kindRuns.map((r) => r.seconds))};` +
                ` region files ${kindRuns.every((r) => r.memory.onDisk) ? 'on disk' :
                                 kindRuns.every((r) => !r.memory.onDisk) ? 'in memory' : 'on disk in some runs'}`);
    console.log(row([`  outputs`, mib(outputBytes), same ? 'identical' : 'DIFFERENT', '']));
    if (args.findings) {
        verdicts.push([`${kind.name}: memory at most ${mib(MEMORY_GOAL)}`, memory <= MEMORY_GOAL],
                      [`${kind.name}: downloads equal the native outputs`, same]);
    } else {
        verdicts.push([`${kind.name}: time within ${TIME_GOAL}x native`, seconds <= TIME_GOAL * native.seconds],
                      [`${kind.name}: memory at most ${mib(MEMORY_GOAL)}`, memory <= MEMORY_GOAL],
                      [`${kind.name}: downloads equal the native outputs`, same]);
    }
}
const pageSeconds = pageFacts.get(KINDS[0]).seconds;
const pageMemory = pageFacts.get(KINDS[0]).memory;
const readFloorSeconds = median(readFloorRuns);
console.log(`read floor (the source read through File.stream() in a worker, nothing else running): ` +
            `${readFloorSeconds.toFixed(3)} s, ${(readFloorSeconds / native.seconds).toFixed(2)}x native;` +
            ` the page (normal profile) ${(pageSeconds / readFloorSeconds).toFixed(2)}x the read floor`);
for (const kind of KINDS) {
    const kindRuns = runsOf.get(kind);
    const largest = Math.max(...kindRuns.map(memoryOf));
    const worst = kindRuns.find((r) => memoryOf(r) === largest);
    const workerHeap = worst.memory.workerHeap === null ? 'n/a' : mib(worst.memory.workerHeap);
    console.log(`page memory, ${kind.name} (largest run): ${mib(largest)}, the larger of` +
                ` during the run ${mib(duringRun(worst))} = page JS heap ${mib(worst.pageHeapBefore)}` +
                ` + worker JS heap ${workerHeap} + WebAssembly ${mib(worst.memory.wasm)}` +
                ` + region files in the worker ${mib(worst.memory.files)}` +
                `${worst.memory.onDisk ? ` (${mib(worst.memory.onDisk)} more on disk)` : ''}` +
                ` + source chunk ${mib(worst.memory.sourceChunk)}` +
                ` and after it ${mib(afterRun(worst))} = page JS heap with the region files ${mib(worst.pageHeap)}` +
                ` + worker JS heap ${workerHeap} + WebAssembly ${mib(worst.memory.wasm)}`);
}
const allPageRuns = KINDS.flatMap((kind) => runsOf.get(kind));
console.log(allPageRuns.every((r) => r.memory.readAhead)
    ? 'source read ahead by a second worker into shared memory (the page is cross-origin isolated)'
    : 'source read as the engine reaches it (the page is not cross-origin isolated)');
console.log(`longest pause of the page's thread during a run: ${Math.max(...allPageRuns.map((r) => r.longestPause)).toFixed(0)} ms`);
const {findings, findingsNotKept} = pageRuns[0].outcome;
console.log(`findings: ${findings.length} listed on the page, ${findingsNotKept} more counted` +
            ` (the page's list: ${pageRuns[0].findingsShown} items), the whole list to download:` +
            ` ${pageRuns[0].findingsFileLines ?? 'no'} lines`);
for (const kind of KINDS) printTimeSplit(kind.name, profiledRunOf.get(kind));
if (args.findings) {
    verdicts.unshift(
        // Findings past the first thousand are only counted: neither the
        // engine's memory nor the page's list grows with them.
        [`WebAssembly memory as at start-up (${mib(WASM_START)})`, allPageRuns.every((r) => r.memory.wasm <= WASM_START)],
        ['the whole list to download holds every finding',
         pageRuns[0].findingsFileLines === findings.length + findingsNotKept],
        ['at most 1,000 findings listed, the rest counted',
         allPageRuns.every((r) => r.outcome.findings.length <= 1000 &&
                                  r.findingsShown === r.outcome.findings.length + (r.outcome.findingsNotKept > 0 ? 1 : 0))]);
}
if (args.folder) {
    const folderSeconds = median(folderRuns.map((r) => r.seconds));
    const folderMemory = Math.max(...folderRuns.map(memoryOf));
    const folderWorst = folderRuns.find((r) => memoryOf(r) === folderMemory);
    const sameFolderOutputs = sorted(folderRuns[0].outputs) === sorted(native.outputs);
    console.log('folder mode (each run after a plain page run):');
    console.log(row(['', 'page', 'folder', 'folder/page']));
    console.log(row(['time', `${pageSeconds.toFixed(3)} s`, `${folderSeconds.toFixed(3)} s`,
                     (folderSeconds / pageSeconds).toFixed(2)]));
    console.log(row(['memory', mib(pageMemory), mib(folderMemory), (folderMemory / pageMemory).toFixed(2)]));
    console.log(row(['outputs', '', sameFolderOutputs ? 'identical' : 'DIFFERENT', '']));
    const floorSeconds = median(floorRuns);
    console.log(`write floor (the region files through writable streams alone): ${floorSeconds.toFixed(3)} s;` +
                ` page + write floor ${(pageSeconds + floorSeconds).toFixed(3)} s`);
    console.log(`folder memory (largest run): during the run ${mib(duringRun(folderWorst))}, after it ${mib(afterRun(folderWorst))}` +
                ` (page JS heap ${mib(folderWorst.pageHeap)})`);
    console.log(`folder runs: ${folderRuns.map((r) => `${r.seconds.toFixed(3)} s`).join(', ')};` +
                ` page runs: ${pageRuns.map((r) => `${r.seconds.toFixed(3)} s`).join(', ')}`);
    verdicts.push([`folder mode within ${FOLDER_TIME_GOAL}x its write floor`, folderSeconds <= FOLDER_TIME_GOAL * floorSeconds],
                  [`folder mode memory at most ${mib(MEMORY_GOAL)}`, folderMemory <= MEMORY_GOAL],
                  ['folder files equal the native outputs', sameFolderOutputs]);
}
for (const [goal, ok] of verdicts) console.log(`${ok ? 'PASS' : 'FAIL'}  ${goal}`);
process.exitCode = verdicts.every(([, ok]) => ok) ? 0 : 1;
