// Drives the page the way a user does: picks files, presses Convert, waits
// for the outcome and downloads the region files.
import {mkdirSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {copyFile, readFile} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {basename, join} from 'node:path';

export const REGION_LINKS = {'pale.dat': '#download-pale', 'jap.dat': '#download-jap', 'us.dat': '#download-us'};

// A new page of context at url, once it can convert; viewport: its size, where
// the context's own will not do; initScript: a function run in the page
// before its own scripts, as addInitScript runs it.
export async function openPage(context, url, {viewport, initScript} = {}) {
    const page = await context.newPage();
    if (viewport) await page.setViewportSize(viewport);
    if (initScript) await page.addInitScript(initScript);
    await page.goto(url);
    await page.waitForSelector('#convert:not([disabled])');
    return page;
}

// Files for an <input type="file"> are handed to the browser by their path
// on disk: bytes handed over in a buffer travel through the driver's
// protocol as text, a second or more per 2 MiB on a busy machine. Each file
// is written into a folder of its own (names may repeat, or differ only in
// case), all under one folder removed when the test process ends.
let inputsDir = null;
let inputsWritten = 0;

function newInputFolder() {
    if (inputsDir === null) {
        inputsDir = mkdtempSync(join(tmpdir(), 'quendra-inputs-'));
        process.on('exit', () => rmSync(inputsDir, {recursive: true, force: true}));
    }
    const dir = join(inputsDir, String(inputsWritten++));
    mkdirSync(dir);
    return dir;
}

// The path of a file called name holding bytes (a string or a Buffer).
export function fileOf(name, bytes) {
    const path = join(newInputFolder(), name);
    writeFileSync(path, bytes);
    return path;
}

// The file at path, to be picked as name: the file itself when that is its
// name, a copy called name otherwise.
export async function fileFromDisk(path, name) {
    if (basename(path) === name) return path;
    const copy = join(newInputFolder(), name);
    await copyFile(path, copy);
    return copy;
}

// Resolves once the page counts its next finished run (the
// quendra:run-finished event run.js fires), to the event's detail: {ms,
// outcome, memory, profile, error}. Called before the run is started.
export async function nextRun(page) {
    const waiting = await page.evaluateHandle(() => ({
        detail: new Promise((resolve) => window.addEventListener('quendra:run-finished',
                                                                  (event) => resolve(event.detail), {once: true})),
    }));
    return {finished: () => page.evaluate((run) => run.detail, waiting)};
}

// Picks the source (and the region files to append to) and converts;
// resolves to what the page tells of the run (nextRun).
export async function convert(page, source, existing = []) {
    await page.setInputFiles('#source', source);
    await page.setInputFiles('#existing', existing);
    const run = await nextRun(page);
    await page.click('#convert');
    return run.finished();
}

// The bytes behind every download link shown, by file name, fetched through
// a real download.
export async function downloadAll(page) {
    const files = {};
    for (const [name, selector] of Object.entries(REGION_LINKS)) {
        if ((await page.$(selector)) === null) continue;
        const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
        if (download.suggestedFilename() !== name) throw new Error(`${selector} offers ${download.suggestedFilename()}`);
        files[name] = await readFile(await download.path());
    }
    return files;
}

// The texts of the findings listed under the result, once the list is whole
// (the first ones come with the result, the rest in the tasks after).
export async function listedFindings(page) {
    await page.waitForSelector('#findings:not([aria-busy="true"])', {state: 'attached'});
    return page.$$eval('#findings li', (nodes) => nodes.map((node) => node.textContent));
}

export async function summaryText(page) {
    return (await page.textContent('#summary')).replace(/\s+/g, ' ').trim();
}

// The text of each element matched by selector as it is laid out: where
// two characters stand further apart than a space is wide (a margin
// between two pieces of text), a space is read between them, as a reader
// sees one. White space the layout collapsed is not read.
export async function shownText(page, selector) {
    return page.$$eval(selector, (nodes) => nodes.map((root) => {
        const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
        const range = document.createRange();
        let text = '';
        let lastRight = null;
        for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
            for (let i = 0; i < node.length; i++) {
                range.setStart(node, i);
                range.setEnd(node, i + 1);
                const box = range.getBoundingClientRect();
                if (box.width === 0) continue;
                const space = /\s/.test(node.data[i]);
                if (!space && lastRight !== null && !text.endsWith(' ') && box.left - lastRight > 2) text += ' ';
                text += space ? ' ' : node.data[i];
                lastRight = box.right;
            }
        }
        return text.trim();
    }));
}
