// Appending straight into a folder, in Chromium. A native folder picker
// cannot be driven headless: showDirectoryPicker is replaced by one that
// returns a folder of the origin-private file system, the same
// FileSystemDirectoryHandle a picked folder is.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';
import {createHash} from 'node:crypto';
import {readFile, rm, writeFile} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {startStaticServer} from '../serve.mjs';
import {launchBrowser} from './browser.mjs';
import {downloadAll, fileFromDisk, fileOf, openPage, summaryText} from './page_driver.mjs';
import {largeGivenFile, servePreludedSite} from './page_bed.mjs';
import {assertOnlySiteFiles, recordRequests, siteFilePaths} from './requests.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const SITE = process.env.QUENDRA_SITE || join(ROOT, 'build-web/site');
const EXAMPLE = join(ROOT, 'examples/codelist.inf');
const REGION_FILES = ['pale.dat', 'jap.dat', 'us.dat'];

// The picker hands out the private folder named by window.pickedFolderName.
function pickerOfPrivateFolders() {
    window.showDirectoryPicker = async () => {
        const root = await navigator.storage.getDirectory();
        return root.getDirectoryHandle(window.pickedFolderName, {create: true});
    };
}

// Run beside pickerOfPrivateFolders, in either order: no picker is left,
// and none can be set after.
function hideFolderPicker() {
    delete Window.prototype.showDirectoryPicker;
    Object.defineProperty(window, 'showDirectoryPicker', {value: undefined, writable: false, configurable: false});
}

let server;
let browser;
let expected;

before(async () => {
    server = await startStaticServer(SITE);
    browser = await launchBrowser();
    await browser.context.addInitScript(pickerOfPrivateFolders);
    expected = {};
    for (const name of REGION_FILES) expected[name] = await readFile(join(ROOT, 'examples/expected', name));
});

after(async () => {
    await browser?.close();
    await server?.close();
});

// Bytes cross between the test and the page as base64 text: as arrays of
// numbers, a file of a few MiB took the driver tens of seconds on a busy
// machine.

// Fills the private folder name: a Buffer is a file, null a folder.
async function fillFolder(page, name, entries) {
    const plain = Object.entries(entries).map(([entry, bytes]) => [entry, bytes === null ? null : bytes.toString('base64')]);
    await page.evaluate(async ([folderName, list]) => {
        const root = await navigator.storage.getDirectory();
        await root.removeEntry(folderName, {recursive: true}).catch(() => {});
        const folder = await root.getDirectoryHandle(folderName, {create: true});
        for (const [entry, base64] of list) {
            if (base64 === null) {
                await folder.getDirectoryHandle(entry, {create: true});
                continue;
            }
            const writable = await (await folder.getFileHandle(entry, {create: true})).createWritable();
            await writable.write(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
            await writable.close();
        }
    }, [name, plain]);
}

// What the private folder name holds: a Buffer per file, null per folder.
async function folderContents(page, name) {
    const list = await page.evaluate(async (folderName) => {
        const base64Of = async (file) => {
            const dataUrl = await new Promise((resolve, reject) => {
                const reader = new FileReader();
                reader.onload = () => resolve(reader.result);
                reader.onerror = () => reject(reader.error);
                reader.readAsDataURL(file);
            });
            return dataUrl.slice(dataUrl.indexOf(',') + 1);
        };
        const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle(folderName);
        const found = [];
        for await (const [entry, handle] of folder.entries()) {
            found.push([entry, handle.kind === 'file' ? await base64Of(await handle.getFile()) : null]);
        }
        return found;
    }, name);
    return Object.fromEntries(list.map(([entry, base64]) => [entry, base64 === null ? null : Buffer.from(base64, 'base64')]));
}

async function chooseFolder(page, name) {
    await page.evaluate((folderName) => (window.pickedFolderName = folderName), name);
    await page.click('#folder');
    await page.waitForFunction((folderName) => document.getElementById('folder-hint').textContent.includes(`"${folderName}"`), name);
}

async function convertInFolder(page, runs = 1) {
    await page.setInputFiles('#source', await fileFromDisk(EXAMPLE, 'codelist.inf'));
    for (let run = 0; run < runs; run++) {
        const before = Number((await page.getAttribute('#form', 'data-runs')) || 0);
        await page.click('#convert');
        await page.waitForFunction((n) => Number(document.getElementById('form').dataset.runs || 0) > n, before);
    }
}

function assertSameEntries(actual, wanted) {
    assert.deepEqual(Object.keys(actual).sort(), Object.keys(wanted).sort(), 'the folder\'s entries');
    for (const [name, bytes] of Object.entries(wanted)) {
        if (bytes === null) assert.equal(actual[name], null, `${name} is still a folder`);
        else assert.ok(actual[name]?.equals(bytes), `${name} differs:\n${actual[name]?.toString('latin1')}`);
    }
}

// A region file after runs: its bytes, a CR LF when its last line had no
// line end, then the records.
function appendedTo(given, records) {
    const last = given.length > 0 ? given[given.length - 1] : 0x0a;
    return Buffer.concat([given, Buffer.from(last === 0x0a || last === 0x0d ? '' : '\r\n'), records]);
}

// Each case has a page and a folder of its own: all at once.
describe('a run appends to the region files of the chosen folder', {concurrency: 3}, () => {
    const givenPal = Buffer.from('[SLES_000.01]\r\nt=PAL\r\nn=Caf\xe9 \x80\xff\r\nc=0\r\n\r\n', 'latin1');
    const unendedUs = Buffer.from('; no line end after this', 'latin1');
    const large = largeGivenFile();
    const cases = [
        {name: 'an empty folder: the files are created', given: {}},
        {name: 'a folder holding earlier records, one file without a last line end',
         given: {'pale.dat': givenPal, 'us.dat': unendedUs, 'notes.txt': Buffer.from('left alone')}},
        {name: 'a region file larger than the worker\'s 1 MiB parts', given: {'jap.dat': large}},
    ];
    for (const c of cases) {
        test(`${c.name}; two runs store every record twice`, async () => {
            const page = await openPage(browser.context, server.url);
            const folder = `append-${cases.indexOf(c)}`;
            await fillFolder(page, folder, c.given);
            await chooseFolder(page, folder);
            const servedBefore = server.log.length;
            const recording = recordRequests(browser.context);
            await convertInFolder(page, 2);
            const wanted = {...c.given};
            for (const name of REGION_FILES) {
                wanted[name] = appendedTo(c.given[name] || Buffer.alloc(0), Buffer.concat([expected[name], expected[name]]));
            }
            assertSameEntries(await folderContents(page, folder), wanted);
            const summary = await summaryText(page);
            for (const name of REGION_FILES) {
                assert.ok(summary.includes(`${name}: 1 record appended, now ${wanted[name].length} bytes`), summary);
            }
            assert.match(summary, new RegExp(`^Converted\\..*Appended in the folder "${folder}"\\.`));
            const downloads = await downloadAll(page);
            for (const name of REGION_FILES) assert.ok(downloads[name].equals(wanted[name]), `download of ${name}`);
            recording.stop();
            assertOnlySiteFiles({seen: recording.seen, served: server.log.slice(servedBefore)},
                                new URL(server.url).origin, await siteFilePaths(SITE));
            await page.close();
        });
    }
});

// The SHA-256 of each file in the private folder name: large files are
// compared without carrying their bytes out of the page.
async function folderDigests(page, name) {
    return Object.fromEntries(await page.evaluate(async (folderName) => {
        const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle(folderName);
        const found = [];
        for await (const [entry, handle] of folder.entries()) {
            const digest = await crypto.subtle.digest('SHA-256', await (await handle.getFile()).arrayBuffer());
            found.push([entry, [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('')]);
        }
        return found;
    }, name));
}

// Each region file grows by several of the worker's 1 MiB parts, which are
// written into the folder while the engine is still converting.
test('records over many parts reach the folder in order, after its earlier records', async () => {
    const copies = 30_000;  // the example is 550 bytes: 16 MB of source, 3 to 5 MB per region file
    // Picked from disk: a file's bytes handed to the browser through the driver take long on a busy machine.
    const source = join(tmpdir(), `quendra-many-parts-${process.pid}.inf`);
    await writeFile(source, Buffer.concat(Array(copies).fill(await readFile(EXAMPLE))));
    const earlier = {'jap.dat': Buffer.from('; earlier\r\n'), 'us.dat': Buffer.from('; no line end')};
    const page = await openPage(browser.context, server.url);
    await fillFolder(page, 'many-parts', earlier);
    await chooseFolder(page, 'many-parts');
    try {
        await page.setInputFiles('#source', source);
        await page.click('#convert');
        await page.waitForFunction(() => document.getElementById('form').dataset.runs === '1', null, {timeout: 120_000});
    } finally {
        await rm(source, {force: true});
    }
    const wanted = {};
    for (const name of REGION_FILES) {
        const records = Buffer.concat(Array(copies).fill(expected[name]));
        assert.ok(records.length > 2 * 1024 * 1024, `${name} spans several parts`);
        wanted[name] = createHash('sha256').update(appendedTo(earlier[name] || Buffer.alloc(0), records)).digest('hex');
    }
    assert.deepEqual(await folderDigests(page, 'many-parts'), wanted);
    assert.match(await summaryText(page), new RegExp(`jap\\.dat: ${copies} records appended`));
    await page.close();
});

// pale.dat takes the second record of the example (us.dat the first,
// jap.dat the third): a region file the run cannot append to is found
// before the first record, and no file of the folder changes.
// The failure names the file in the user's folder, as the desktop names it in its own.
test('a region file\'s name taken by a folder fails the run before anything is written', async () => {
    const page = await openPage(browser.context, server.url);
    const earlierUs = Buffer.from('; earlier\r\n');
    await fillFolder(page, 'tisko', {'jap.dat': null, 'us.dat': earlierUs});
    await chooseFolder(page, 'tisko');
    await convertInFolder(page);
    assertSameEntries(await folderContents(page, 'tisko'), {'jap.dat': null, 'us.dat': earlierUs});
    const summary = await summaryText(page);
    assert.match(summary, /^Failed: cannot open jap\.dat/);
    assert.match(summary, /cannot open tisko\/jap\.dat: Is a directory/);
    assert.match(summary, /no record appended before the failure/);
    assert.ok(summary.includes(`us.dat: 0 records appended, now ${earlierUs.length} bytes`), summary);
    assert.equal(await page.$eval('#summary .failure', (node) => node.textContent.startsWith('Failed')), true);
    await page.close();
});

// A sync access handle, held by a worker, keeps any writable stream off the
// file: the run is refused before its first record, so that the other
// files do not get records that a second run would store twice.
test('a region file another program holds fails the run before anything is written', async () => {
    const page = await openPage(browser.context, server.url);
    const heldUs = Buffer.from('; held open elsewhere\r\n');
    const earlierJap = Buffer.from('; earlier\r\n');
    await fillFolder(page, 'held', {'us.dat': heldUs, 'jap.dat': earlierJap});
    await chooseFolder(page, 'held');
    await page.evaluate(() => new Promise((resolve, reject) => {
        const holder = `onmessage = async () => {
            const root = await navigator.storage.getDirectory();
            const file = await (await root.getDirectoryHandle('held')).getFileHandle('us.dat');
            self.held = await file.createSyncAccessHandle();
            postMessage('holding');
        };`;
        window.holder = new Worker(URL.createObjectURL(new Blob([holder], {type: 'text/javascript'})));
        window.holder.onmessage = () => resolve();
        window.holder.onerror = (event) => reject(new Error(event.message));
        window.holder.postMessage('hold');
    }));
    await convertInFolder(page);
    await page.evaluate(() => window.holder.terminate());
    assertSameEntries(await folderContents(page, 'held'), {'us.dat': heldUs, 'jap.dat': earlierJap});
    const summary = await summaryText(page);
    assert.match(summary, /^Failed: cannot open us\.dat/);
    assert.match(summary, /cannot open held\/us\.dat: .+/);
    assert.match(summary, /no record appended before the failure/);
    await page.close();
});

// As quendra-convert --replace rewrites them (see fixtures/replace); the
// files are replaced when their writable streams are committed.
test('replacing in a folder: the run\'s sections take the place of the old ones, nothing else changes', async () => {
    const REPLACE = join(ROOT, 'web/tests/fixtures/replace');
    const given = {'notes.txt': Buffer.from('left alone')};
    const wanted = {...given};
    for (const name of REGION_FILES) {
        given[name] = await readFile(join(REPLACE, 'given', name));
        wanted[name] = await readFile(join(REPLACE, 'expected', name));
    }
    const page = await openPage(browser.context, server.url);
    await fillFolder(page, 'replacing', given);
    await chooseFolder(page, 'replacing');
    await page.check('#replace');
    await page.setInputFiles('#source', await fileFromDisk(join(REPLACE, 'codelist.inf'), 'codelist.inf'));
    await page.click('#convert');
    await page.waitForFunction(() => document.getElementById('form').dataset.runs === '1');
    assertSameEntries(await folderContents(page, 'replacing'), wanted);
    const summary = await summaryText(page);
    assert.ok(summary.includes(`us.dat: 1 record written, 2 sections replaced, now ${wanted['us.dat'].length} bytes`), summary);
    const downloads = await downloadAll(page);
    for (const name of REGION_FILES) assert.ok(downloads[name].equals(wanted[name]), `download of ${name}`);
    await page.close();
});

test('the folder is remembered on the next visit, and can be forgotten', async () => {
    const page = await openPage(browser.context, server.url);
    await fillFolder(page, 'remembered', {});
    await chooseFolder(page, 'remembered');
    await page.reload();
    await page.waitForSelector('#convert:not([disabled])');
    await page.waitForFunction(() => document.getElementById('folder-hint').textContent.includes('"remembered"'));
    assert.equal(await page.isVisible('#existing'), false, 'no files to give beside a folder');
    await convertInFolder(page);
    assertSameEntries(await folderContents(page, 'remembered'), expected);
    await page.click('#forget-folder');
    assert.equal(await page.isVisible('#existing'), true);
    await page.reload();
    await page.waitForSelector('#convert:not([disabled])');
    assert.equal(await page.isVisible('#forget-folder'), false, 'forgotten for the next visit too');
    assert.equal(await page.isVisible('#existing'), true);
    await page.close();
});

test('write permission refused: nothing runs and the page says why', async () => {
    const page = await openPage(browser.context, server.url);
    await fillFolder(page, 'refused', {});
    await chooseFolder(page, 'refused');
    await page.evaluate(() => {
        FileSystemHandle.prototype.queryPermission = async () => 'prompt';
        FileSystemHandle.prototype.requestPermission = async () => 'denied';
    });
    await page.setInputFiles('#source', await fileFromDisk(EXAMPLE, 'codelist.inf'));
    await page.click('#convert');
    await page.waitForFunction(() => document.getElementById('summary').textContent.includes('may not write'));
    assert.match(await summaryText(page), /may not write in the folder "refused"/);
    assert.equal(await page.isEnabled('#convert'), true);
    assertSameEntries(await folderContents(page, 'refused'), {});
    await page.close();
});

test('without the folder picker the page gives files and downloads, as before', async () => {
    const page = await openPage(browser.context, server.url, {initScript: hideFolderPicker});
    try {
        assert.equal(await page.isVisible('#folder'), false);
        const given = Buffer.from('; given\r\n');
        await page.setInputFiles('#source', await fileFromDisk(EXAMPLE, 'codelist.inf'));
        await page.setInputFiles('#existing', [fileOf('us.dat', given)]);
        await page.click('#convert');
        await page.waitForFunction(() => document.getElementById('form').dataset.runs === '1');
        const files = await downloadAll(page);
        assert.ok(files['us.dat'].equals(Buffer.concat([given, expected['us.dat']])));
        assert.ok(files['pale.dat'].equals(expected['pale.dat']));
        assert.doesNotMatch(await summaryText(page), /folder/);
    } finally {
        await page.close();
    }
});

// Another program writes us.dat at the last moment the page can see it:
// just before the folder writer's last look at the file, ahead of the
// commit. A copy of the site, served on its own, has the writer's script
// import a prelude that does so first (the writer reads us.dat's stamp once
// when it opens its stream, once before committing it): a worker started
// by a worker asks for its script past the browser's routes. us.dat keeps
// that program's bytes and is named; the other files get the run's records
// (appending, pale.dat is made by the run).
describe('a region file another program changes before the commit keeps that change', () => {
    const ANOTHER = '; written by another program\r\n';
    const prelude = `{
        const getFile = FileSystemFileHandle.prototype.getFile;
        let reads = 0;
        FileSystemFileHandle.prototype.getFile = async function () {
            if (this.name === 'us.dat' && ++reads === 2) {
                const writable = await this.createWritable();
                await writable.write(new TextEncoder().encode(${JSON.stringify(ANOTHER)}));
                await writable.close();
            }
            return getFile.call(this);
        };
    }`;
    let meddledServer;

    before(async () => {
        meddledServer = await servePreludedSite(['folder_writer.js'], prelude);
    });

    after(async () => {
        await meddledServer?.close();
    });

    const REPLACE = join(ROOT, 'web/tests/fixtures/replace');
    const cases = [
        {name: 'appending', source: EXAMPLE,
         given: async () => ({'us.dat': Buffer.from('; earlier\r\n'), 'jap.dat': Buffer.from('; earlier\r\n')}),
         wanted: async (given) => ({'pale.dat': expected['pale.dat'],
                                    'jap.dat': appendedTo(given['jap.dat'], expected['jap.dat'])}),
         line: /us\.dat: 1 record appended, now (\d+) bytes/},
        {name: 'replacing', source: join(REPLACE, 'codelist.inf'), replace: true,
         given: async () => Object.fromEntries(await Promise.all(REGION_FILES.map(
             async (name) => [name, await readFile(join(REPLACE, 'given', name))]))),
         wanted: async () => ({'pale.dat': await readFile(join(REPLACE, 'expected', 'pale.dat')),
                               'jap.dat': await readFile(join(REPLACE, 'expected', 'jap.dat'))}),
         line: /us\.dat: not replaced, another program changed it meanwhile, now (\d+) bytes/},
    ];
    for (const c of cases) {
        test(c.name, async () => {
            const page = await openPage(browser.context, meddledServer.url);
            const folder = `changed-${c.name}`;
            const given = await c.given();
            await fillFolder(page, folder, given);
            await chooseFolder(page, folder);
            if (c.replace) await page.check('#replace');
            await page.setInputFiles('#source', await fileFromDisk(c.source, 'codelist.inf'));
            await page.click('#convert');
            await page.waitForFunction(() => document.getElementById('form').dataset.runs === '1');
            assertSameEntries(await folderContents(page, folder),
                              {...await c.wanted(given), 'us.dat': Buffer.from(ANOTHER)});
            const summary = await summaryText(page);
            assert.match(summary, /^Converted, but not all written\./);
            assert.equal(summary.match(c.line)?.[1], String(ANOTHER.length), summary);
            assert.ok(summary.includes('Not written: us.dat (another program changed it while the run worked); ' +
                                       'it keeps what that program left in it.'), summary);
            await page.close();
        });
    }
});
