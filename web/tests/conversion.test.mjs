// The page in Chromium: conversions compared byte for byte with the expected
// region files, appending to given files, failures, and no network after load.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';
import {mkdir, readdir, readFile, rm, utimes, writeFile} from 'node:fs/promises';
import {existsSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {startStaticServer} from '../serve.mjs';
import {launchBrowser} from './browser.mjs';
import {
    REGION_LINKS, convert, downloadAll, fileFromDisk, fileOf, listedFindings, nextRun, openPage, shownText, summaryText,
} from './page_driver.mjs';
import {assertOnlySiteFiles, recordRequests, siteFilePaths} from './requests.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const SITE = process.env.QUENDRA_SITE || join(ROOT, 'build-web/site');
const FIXTURES = join(ROOT, 'tests/conversion/fixtures');
const SCREENSHOTS = process.env.QUENDRA_SCREENSHOTS || join(ROOT, 'build-web/screenshots');

async function expectedFiles(dir) {
    const files = {};
    if (!existsSync(dir)) return files;
    for (const name of await readdir(dir)) files[name] = await readFile(join(dir, name));
    return files;
}

// A region file after a run: its bytes, a CR LF when its last line had no
// line end, then the records.
function appendedTo(given, records) {
    const last = given.length > 0 ? given[given.length - 1] : 0x0a;
    return Buffer.concat([given, Buffer.from(last === 0x0a || last === 0x0d ? '' : '\r\n'), records]);
}

function assertSameFiles(actual, expected) {
    assert.deepEqual(Object.keys(actual).sort(), Object.keys(expected).sort(), 'the download links offered');
    for (const name of Object.keys(expected)) {
        assert.ok(actual[name].equals(expected[name]), `${name} differs:\n${actual[name].toString('latin1')}`);
    }
}

let server;  // cross-origin isolated: the source is read ahead on a thread of its own
let plainServer;  // as any static server: the source is read as the engine reaches it
let browser;
let routedBrowser;  // without the service worker, so that a worker's script can be changed

before(async () => {
    server = await startStaticServer(SITE);
    plainServer = await startStaticServer(SITE, 0, {isolated: false});
    browser = await launchBrowser();
    routedBrowser = await launchBrowser({serviceWorkers: 'block'});
});

// The page with prelude run in the worker whose script is named script,
// before any module of the worker: the script is served importing the
// prelude, a module the test serves, first. The prelude takes away or
// breaks what the browser offers, to see the page without it.
async function openPageWithPrelude(script, prelude) {
    const page = await routedBrowser.context.newPage();
    await page.route(`**/${script}`, async (route) => {
        const response = await route.fetch();
        await route.fulfill({response, body: `import './prelude-for-test.js';\n${await response.text()}`});
    });
    await page.route('**/prelude-for-test.js', (route) => route.fulfill({contentType: 'text/javascript', body: prelude}));
    await page.goto(server.url);
    await page.waitForSelector('#convert:not([disabled])');
    return page;
}

after(async () => {
    await browser?.close();
    await routedBrowser?.close();
    await server?.close();
    await plainServer?.close();
});

// Each case has a page of its own: four at a time.
describe('converting in the page gives the expected region files', {concurrency: 4}, () => {
    // Counts as quendra-convert reports them for the same sources.
    const cases = [
        {name: 'example', source: 'examples/codelist.inf', expected: 'examples/expected',
         counts: {records: [1, 1, 1], kept: 7, dropped: 1, lines: 29}},
        {name: 'byte_order_mark', counts: {records: [1, 1, 0], kept: 2, dropped: 0, lines: 8}},
        {name: 'cr_only', counts: {records: [1, 0, 1], kept: 3, dropped: 0, lines: 14}},
        {name: 'dropped_cheat', counts: {records: [0, 0, 1], kept: 3, dropped: 1, lines: 14}},
        {name: 'high_bytes', counts: {records: [0, 1, 0], kept: 2, dropped: 0, lines: 5}},
        {name: 'lf_only', counts: {records: [0, 0, 0], kept: 0, dropped: 0, lines: 1}},
        {name: 'sample_game', counts: {records: [1, 0, 0], kept: 2, dropped: 0, lines: 7}},
        {name: 'two_games', counts: {records: [1, 0, 1], kept: 3, dropped: 0, lines: 14}},
    ];
    for (const c of cases) {
        test(c.name, async () => {
            const source = c.source ? join(ROOT, c.source) : join(FIXTURES, c.name, 'codelist.inf');
            const expectedDir = c.expected ? join(ROOT, c.expected) : join(FIXTURES, c.name, 'expected');
            const page = await openPage(browser.context, server.url);
            await convert(page, await fileFromDisk(source, 'codelist.inf'));
            assertSameFiles(await downloadAll(page), await expectedFiles(expectedDir));
            const summary = await summaryText(page);
            const [pal, jap, us] = c.counts.records;
            for (const part of [`pale.dat: ${pal} record`, `jap.dat: ${jap} record`, `us.dat: ${us} record`,
                                `Cheats kept: ${c.counts.kept}, dropped: ${c.counts.dropped}`,
                                `Lines read: ${c.counts.lines}`]) {
                assert.ok(summary.includes(part), `"${part}" missing from: ${summary}`);
            }
            const progress = await page.$eval('#progress', (bar) => [bar.value, bar.max]);
            assert.deepEqual(progress, [progress[1], progress[1]], 'the progress bar is full');
            await page.close();
        });
    }
});

describe('what a run left out is listed under the result', {concurrency: 4}, () => {
    const manyDropped = '#G#SLUS-00001#\r\n' + '"T?\r\n1\r\n'.repeat(1005) + '"K\r\n2\r\n.end\r\n';
    const cases = [
        {name: 'nothing left out', fixture: 'two_games', items: []},
        {name: 'a dropped cheat', fixture: 'dropped_cheat', items: ['Line 8: cheat "Pick a Level" dropped: it holds "?"'],
         // As quendra-convert --check codelist.inf writes them on stderr.
         whole: 'codelist.inf:8: warning: cheat "Pick a Level" dropped: it holds "?"\n'},
        {name: 'LF line ends', fixture: 'lf_only', items: [
            'Line 1: 14 line feeds (LF) follow no carriage return (CR), so the whole file was read as 1 line: ' +
                'lines end only at CR LF or CR; save the file with CR LF line ends',
            'Line 1: game "First Game" not written: it has no cheats'],
         whole: 'codelist.inf:1: warning: game "First Game" not written: it has no cheats\n' +
                'codelist.inf:1: warning: 14 line feeds (LF) follow no carriage return (CR), so the whole file was ' +
                'read as 1 line: lines end only at CR LF or CR; save the file with CR LF line ends\n'},
        {name: 'a title in Windows-1252 and an unended last game',
         source: Buffer.from('#G#SLUS-00001#\r\n"Caf\xe9 \x80?\r\n1\r\n"B\r\n2\r\n', 'latin1'), items: [
            'Line 1: game "G" not written: the source ends without ".end" or another game header after it',
            'Line 2: cheat "Caf\\xe9 \\x80?" dropped: it holds "?"'],
         // Bytes that are no part of valid UTF-8 escaped, as on a terminal.
         whole: 'codelist.inf:1: warning: game "G" not written: the source ends without ".end" or ' +
                'another game header after it\n' +
                'codelist.inf:2: warning: cheat "Caf\\xe9 \\x80?" dropped: it holds "?"\n'},
        {name: 'more than a thousand', source: Buffer.from(manyDropped, 'latin1'), count: 1001,
         last: 'and 5 more (all of them in the list to download)',
         whole: Array.from({length: 1005}, (_, i) => `codelist.inf:${2 + 2 * i}: warning: cheat "T?" dropped: it holds "?"\n`)
             .join('')},
    ];
    for (const c of cases) {
        test(c.name, async () => {
            const page = await openPage(browser.context, server.url);
            const source = c.fixture ? await fileFromDisk(join(FIXTURES, c.fixture, 'codelist.inf'), 'codelist.inf')
                : fileOf('codelist.inf', c.source);
            await convert(page, source);
            const items = await listedFindings(page);
            const hidden = await page.$eval('#findings', (node) => node.hidden);
            if (c.items) assert.deepEqual(items, c.items);
            if (c.count) {
                assert.equal(items.length, c.count);
                assert.equal(items[0], 'Line 2: cheat "T?" dropped: it holds "?"');
                assert.equal(items.at(-1), c.last);
            }
            assert.equal(hidden, items.length === 0, 'the list shows exactly when it has findings');
            // The whole list, every finding a line, beside the first thousand.
            if (c.whole) {
                const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-findings')]);
                const whole = await readFile(await download.path());
                assert.equal(whole.toString('latin1'), Buffer.from(c.whole, 'latin1').toString('latin1'));
            } else {
                assert.equal(await page.$('#download-findings'), null);
            }
            await page.close();
        });
    }
});

// The run's records in place of the sections of their names, as
// quendra-convert --replace writes them (fixtures/replace/expected was
// written by it from fixtures/replace/given).
describe('replacing records already there', () => {
    const REPLACE = join(ROOT, 'web/tests/fixtures/replace');

    test('the run\'s sections take the place of the old ones, other sections and files stay as they were', async () => {
        const given = await expectedFiles(join(REPLACE, 'given'));
        const page = await openPage(browser.context, server.url);
        await page.check('#replace');
        await convert(page, await fileFromDisk(join(REPLACE, 'codelist.inf'), 'codelist.inf'),
                      Object.entries(given).map(([name, bytes]) => fileOf(name, bytes)));
        assertSameFiles(await downloadAll(page), await expectedFiles(join(REPLACE, 'expected')));
        const summary = await summaryText(page);
        for (const part of ['pale.dat: 2 records written, 1 section replaced', 'jap.dat: 0 records written, left as it was',
                            'us.dat: 1 record written, 2 sections replaced']) {
            assert.ok(summary.includes(part), `"${part}" missing from: ${summary}`);
        }
        // Unchecked, the next run appends again.
        await page.uncheck('#replace');
        await convert(page, await fileFromDisk(join(REPLACE, 'codelist.inf'), 'codelist.inf'), [fileOf('jap.dat', given['jap.dat'])]);
        assert.match(await summaryText(page), /pale\.dat: 2 records appended/);
        await page.close();
    });
});

// Each case has a page of its own: two at a time.
describe('appending', {concurrency: 2}, () => {
    const givenPal = Buffer.from('[SLES_000.01]\r\nt=PAL\r\nn=Caf\xe9 \x80\xff\r\nc=0\r\n\r\n', 'latin1');
    const givenUs = Buffer.from('; kept as given\r\n', 'latin1');

    test('records are appended to the given files, and a second run starts from them again', async () => {
        const expected = await expectedFiles(join(ROOT, 'examples/expected'));
        const page = await openPage(browser.context, server.url);
        const source = await fileFromDisk(join(ROOT, 'examples/codelist.inf'), 'codelist.inf');
        const given = [fileOf('pale.dat', givenPal), fileOf('US.DAT', givenUs), fileOf('notes.txt', 'x')];
        for (let run = 1; run <= 2; run++) {
            await convert(page, source, given);
            assertSameFiles(await downloadAll(page), {
                'pale.dat': Buffer.concat([givenPal, expected['pale.dat']]),
                'jap.dat': expected['jap.dat'],
                'us.dat': Buffer.concat([givenUs, expected['us.dat']]),
            });
            assert.match(await summaryText(page), /Left out .*notes\.txt/);
        }
        await page.close();
    });

    test('without given files a second run starts from none, not from the previous result', async () => {
        const expected = await expectedFiles(join(ROOT, 'examples/expected'));
        const page = await openPage(browser.context, server.url);
        const source = await fileFromDisk(join(ROOT, 'examples/codelist.inf'), 'codelist.inf');
        await convert(page, source, [fileOf('us.dat', givenUs)]);
        await convert(page, source, []);
        assertSameFiles(await downloadAll(page), expected);
        await page.close();
    });

    // The parts move to the page as they are; a link's download is made on
    // its first use and must give the same bytes on the next.
    test('a given file larger than the worker\'s 1 MiB parts keeps every byte, download after download', async () => {
        const expected = await expectedFiles(join(ROOT, 'examples/expected'));
        const large = Buffer.from(Array.from({length: 2 * 1024 * 1024 + 4099}, (_, i) => (i * 131) % 256));
        const page = await openPage(browser.context, server.url);
        await convert(page, await fileFromDisk(join(ROOT, 'examples/codelist.inf'), 'codelist.inf'),
                      [fileOf('us.dat', large)]);
        const wanted = appendedTo(large, expected['us.dat']);
        for (let download = 1; download <= 2; download++) {
            const files = await downloadAll(page);
            assert.ok(files['us.dat'].equals(wanted), `download ${download}`);
        }
        await page.close();
    });

    // Names that differ only in case give the same region file: the last one
    // given is appended to, and the note names each one left out.
    const sameRegionCases = [
        {given: ['us.dat', 'US.DAT'], used: 'US.DAT', region: 'us.dat'},
        {given: ['PALE.DAT', 'Pale.Dat', 'pale.dat'], used: 'pale.dat', region: 'pale.dat'},
    ];
    for (const c of sameRegionCases) {
        test(`given ${c.given.join(' and ')}, ${c.used} is appended to and the others are named as left out`, async () => {
            const expected = await expectedFiles(join(ROOT, 'examples/expected'));
            const page = await openPage(browser.context, server.url);
            const given = c.given.map((name) => fileOf(name, `; given as ${name}\r\n`));
            await convert(page, await fileFromDisk(join(ROOT, 'examples/codelist.inf'), 'codelist.inf'), given);
            const files = await downloadAll(page);
            assert.ok(files[c.region].equals(Buffer.concat([Buffer.from(`; given as ${c.used}\r\n`), expected[c.region]])));
            const notes = await page.$$eval('#summary .note', (list) => list.map((note) => note.textContent));
            for (const name of c.given.filter((name) => name !== c.used)) {
                assert.ok(notes.some((note) => note.startsWith('Left out') && note.includes(`: ${name}`) &&
                                                note.includes(c.used)),
                          `${name} is not named as left out: ${JSON.stringify(notes)}`);
            }
            await page.close();
        });
    }

    test('a given file is offered back even when no record was added to it', async () => {
        const page = await openPage(browser.context, server.url);
        await convert(page, await fileFromDisk(join(FIXTURES, 'sample_game/codelist.inf'), 'codelist.inf'),
                      [fileOf('us.dat', givenUs)]);
        const files = await downloadAll(page);
        assert.ok(files['us.dat'].equals(givenUs));
        assert.ok(files['pale.dat'].equals(await readFile(join(FIXTURES, 'sample_game/expected/pale.dat'))));
        await page.close();
    });
});

describe('sources the page must cope with', () => {
    test('an empty source converts nothing and asks for another file', async () => {
        const page = await openPage(browser.context, server.url);
        await convert(page, fileOf('codelist.inf', ''));
        assert.match(await summaryText(page), /source codelist\.inf: is empty: pick a \[vell\] database/);
        assert.deepEqual(Object.keys(await downloadAll(page)), []);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'source');
        await page.close();
    });

    // Bytes are bytes: NUL, high bytes and lone LF pass into the record unchanged.
    const binaryGame = Buffer.concat([
        Buffer.from([0x00, 0x01, 0xfe, 0xff, 0x0d]),
        Buffer.from('#Bin\x00\xff#SLPS-00001#\r"T\xe9\x00t\ny\r8\x80\x00 1\r.end\r', 'latin1'),
    ]);
    const binaryCases = [
        {name: 'bytes that form no game', source: Buffer.from(Array.from({length: 4096}, (_, i) => (i * 7919) % 13 === 0 ? 0x20 : (i * 31) % 256).filter((b) => b !== 0x0d)), files: {},
         lines: 1},
        {name: 'a game made of binary bytes', source: binaryGame, lines: 5, files: {
            'jap.dat': Buffer.from('[SLPS_000.01]\r\nt=JAP\r\nn=Bin\x00\xff\r\nc=1\r\nd1=T\xe9\x00t\ny\r\nc1=8\x80\x00 1\r\n\r\n', 'latin1'),
        }},
    ];
    for (const c of binaryCases) {
        test(`a source that is not text: ${c.name}`, async () => {
            const page = await openPage(browser.context, server.url);
            await convert(page, fileOf('picture.bin', c.source));
            assertSameFiles(await downloadAll(page), c.files);
            assert.match(await summaryText(page), new RegExp(`Converted\\..*Lines read: ${c.lines}\\b`));
            await page.close();
        });
    }

    for (const reading of ['read ahead', 'read as reached']) {
        test(`a source that changed after it was picked fails with the whole story (${reading})`, async () => {
            const path = join(tmpdir(), `quendra-changing-${process.pid}.inf`);
            const original = await readFile(join(ROOT, 'examples/codelist.inf'));
            await writeFile(path, original);
            const page = await openPage(browser.context, (reading === 'read ahead' ? server : plainServer).url);
            try {
                await page.setInputFiles('#source', path);
                // Asking the size makes the browser take the file's snapshot before it changes.
                assert.equal(await page.$eval('#source', (input) => input.files[0].size), original.length);
                await writeFile(path, 'changed since it was picked\r\n');
                await utimes(path, new Date(), new Date(Date.now() + 60_000));
                const run = await nextRun(page);
                await page.click('#convert');
                const {memory} = await run.finished();
                const summary = await summaryText(page);
                assert.match(summary, /Failed: cannot read quendra-changing-\d+\.inf/);
                // Named as the user picked it, not where the worker mounted it.
                assert.match(summary, /cannot read quendra-changing-\d+\.inf: I\/O error/);
                assert.doesNotMatch(summary, /\/source\//);
                assert.doesNotMatch(summary, /line 0/);
                assert.equal(await page.$eval('#progress', (bar) => bar.value), 0, 'nothing was read');
                assert.equal(await page.evaluate(() => document.activeElement.id), 'summary', 'the failure has the focus');
                await mkdir(SCREENSHOTS, {recursive: true});
                assert.equal(memory.readAhead, reading === 'read ahead');
                await page.screenshot({path: join(SCREENSHOTS, 'failure.png'), fullPage: true});
                // The engine survives the failure: the next run converts.
                await convert(page, await fileFromDisk(join(FIXTURES, 'sample_game/codelist.inf'), 'codelist.inf'));
                assertSameFiles(await downloadAll(page), await expectedFiles(join(FIXTURES, 'sample_game/expected')));
            } finally {
                await page.close();
                await rm(path, {force: true});
            }
        });
    }
});

// A source of many chunks: the shared chunks are used over and over, and a
// chunk's edge falls inside a line. Both ways of reading give the same bytes.
describe('a source larger than the chunks it is read in', () => {
    const copies = 40_000;  // the example is 550 bytes: 22 MB, over five rounds of the shared chunks
    for (const reading of ['read ahead', 'read as reached']) {
        test(reading, async () => {
            const example = await readFile(join(ROOT, 'examples/codelist.inf'));
            const path = join(tmpdir(), `quendra-large-${process.pid}.inf`);
            await writeFile(path, Buffer.concat(Array(copies).fill(example)));
            const page = await openPage(browser.context, (reading === 'read ahead' ? server : plainServer).url);
            try {
                const {memory} = await convert(page, path);
                assert.equal(memory.readAhead, reading === 'read ahead');
                const expected = await expectedFiles(join(ROOT, 'examples/expected'));
                const files = await downloadAll(page);
                for (const name of Object.keys(expected)) {
                    assert.ok(files[name].equals(Buffer.concat(Array(copies).fill(expected[name]))), name);
                }
                assert.match(await summaryText(page), new RegExp(`Lines read: ${29 * copies}\\b`));
            } finally {
                await page.close();
                await rm(path, {force: true});
            }
        });
    }
});

test('a source dropped on the page is the one converted', async () => {
    const page = await openPage(browser.context, server.url);
    const bytes = [...await readFile(join(ROOT, 'examples/codelist.inf'))];
    const transfer = await page.evaluateHandle((content) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(content)], 'codelist.inf'));
        return data;
    }, bytes);
    await page.dispatchEvent('#drop-zone', 'drop', {dataTransfer: transfer});
    assert.equal(await page.$eval('#source', (input) => input.files[0].name), 'codelist.inf');
    await page.click('#convert');
    await page.waitForFunction(() => document.getElementById('form').dataset.runs === '1');
    assertSameFiles(await downloadAll(page), await expectedFiles(join(ROOT, 'examples/expected')));
    await page.close();
});

// Each download line as a reader sees it: the link, the file's size and
// what it holds, with no gap before the punctuation between them.
test('the download lines read as sentences', async () => {
    const page = await openPage(browser.context, server.url);
    await convert(page, await fileFromDisk(join(FIXTURES, 'dropped_cheat/codelist.inf'), 'codelist.inf'));
    const us = (await expectedFiles(join(FIXTURES, 'dropped_cheat/expected')))['us.dat'];
    const whole = 'codelist.inf:8: warning: cheat "Pick a Level" dropped: it holds "?"\n';
    assert.deepEqual(await shownText(page, '#downloads li, #findings .whole-list'), [
        `Download us.dat ${us.length} bytes, 1 record added`,
        `Download warnings.txt ${Buffer.byteLength(whole)} bytes: all 1 finding, a line each`,
    ]);
    await page.close();
});

// A link's address is the region file itself from the moment the run ends:
// a download that starts without a plain click (a middle click, "Save link
// as...", dragging the link) must not save the page instead.
describe('a download link gives the region file however it is followed', () => {
    const ways = [
        {name: 'its address fetched, without any click', follow: async (page, selector) => {
            const bytes = await page.$eval(selector, async (link) => [...new Uint8Array(await (await fetch(link.href)).arrayBuffer())]);
            return Buffer.from(bytes);
        }},
        {name: 'a middle click', follow: async (page, selector) => {
            const [download] = await Promise.all([page.waitForEvent('download', {timeout: 10_000}),
                                                  page.click(selector, {button: 'middle'})]);
            assert.equal(download.suggestedFilename(), await page.$eval(selector, (link) => link.download));
            return readFile(await download.path());
        }},
    ];
    for (const way of ways) {
        test(way.name, async () => {
            const expected = await expectedFiles(join(ROOT, 'examples/expected'));
            const given = Buffer.from('; given\r\n\x80\xff', 'latin1');
            const page = await openPage(browser.context, server.url);
            await convert(page, await fileFromDisk(join(ROOT, 'examples/codelist.inf'), 'codelist.inf'),
                          [fileOf('jap.dat', given)]);
            const wanted = {...expected, 'jap.dat': appendedTo(given, expected['jap.dat'])};
            for (const [name, selector] of Object.entries(REGION_LINKS)) {
                const bytes = await way.follow(page, selector);
                assert.ok(bytes.equals(wanted[name]), `${selector} gives:\n${bytes.toString('latin1').slice(0, 200)}`);
            }
            await page.close();
        });
    }
});

// Without a folder of the user's, the region files go to disk as they grow,
// in a folder of the page's own in the origin-private file system; where
// the browser cannot keep them there, or a write fails part way, the rest
// stays in memory, as it does where the disk is much slower than new
// memory (the worker compares both when it starts). The worker's script
// is given a line of its own first, taking away, breaking or slowing the
// sync access handles (a slow write moves the worker's clock on by ten
// seconds, which no fill of new memory takes).
// Each case has a page (or a browser) of its own: all at once.
describe('the region files on disk, in memory where they cannot be', {concurrency: 4}, () => {
    const large = Buffer.from(Array.from({length: 2 * 1024 * 1024 + 4099}, (_, i) => (i * 131) % 256));
    // Each prelude with the bytes on disk it leaves at the end of the run
    // (1 MiB: us.dat's first part), which shows that it took effect.
    const preludes = {
        'no sync access handles': {onDisk: 0, prelude: 'delete FileSystemFileHandle.prototype.createSyncAccessHandle;'},
        // Each handle takes its first 1 MiB part, then finds the disk full.
        'a write that fails after the first part': {onDisk: 1024 * 1024, prelude: `{
            const open = FileSystemFileHandle.prototype.createSyncAccessHandle;
            FileSystemFileHandle.prototype.createSyncAccessHandle = async function () {
                const access = await open.call(this);
                const write = access.write.bind(access);
                let written = 0;
                access.write = (bytes, options) => {
                    if (written >= 1024 * 1024) throw new DOMException('full', 'QuotaExceededError');
                    written += bytes.length;
                    return write(bytes, options);
                };
                return access;
            };
        }`},
        'a disk much slower than new memory': {onDisk: 0, prelude: `{
            const open = FileSystemFileHandle.prototype.createSyncAccessHandle;
            const now = performance.now.bind(performance);
            let slowedBy = 0;
            performance.now = () => now() + slowedBy;
            FileSystemFileHandle.prototype.createSyncAccessHandle = async function () {
                const access = await open.call(this);
                const write = access.write.bind(access);
                access.write = (bytes, options) => {
                    slowedBy += 10000;
                    return write(bytes, options);
                };
                return access;
            };
        }`},
    };
    for (const [name, {onDisk, prelude}] of Object.entries(preludes)) {
        test(name, async () => {
            const expected = await expectedFiles(join(ROOT, 'examples/expected'));
            const page = await openPageWithPrelude('worker.js', prelude);
            const source = await fileFromDisk(join(ROOT, 'examples/codelist.inf'), 'codelist.inf');
            for (let run = 1; run <= 2; run++) {
                const {memory} = await convert(page, source, [fileOf('us.dat', large)]);
                const files = await downloadAll(page);
                assertSameFiles(files, {...expected, 'us.dat': appendedTo(large, expected['us.dat'])});
                assert.equal(memory.onDisk, onDisk, `run ${run}`);
            }
            await page.close();
        });
    }

    test('a closed page\'s folder is removed by the next page, an open page\'s is kept', async () => {
        const own = await launchBrowser();
        const folders = (page) => page.evaluate(async () => {
            const names = [];
            for await (const name of (await navigator.storage.getDirectory()).keys()) {
                if (name.startsWith('quendra-region-files-')) names.push(name);
            }
            return names;
        });
        try {
            const example = await fileFromDisk(join(ROOT, 'examples/codelist.inf'), 'codelist.inf');
            const first = await openPage(own.context, server.url);
            await convert(first, example);
            const [firstFolder, ...others] = await folders(first);
            assert.deepEqual(others, []);
            const second = await openPage(own.context, server.url);
            const secondFolder = (await folders(second)).find((name) => name !== firstFolder);
            assert.ok(secondFolder, 'the second page has a folder of its own');
            // The first page's files are still there: its links give them.
            assertSameFiles(await downloadAll(first), await expectedFiles(join(ROOT, 'examples/expected')));
            await first.close();
            // Closed, the first page gives up its lock.
            await second.waitForFunction(async (name) => !(await navigator.locks.query()).held.some((lock) => lock.name === name),
                                         firstFolder);
            const third = await openPage(own.context, server.url);
            const left = await folders(third);
            assert.ok(!left.includes(firstFolder), `the closed page's folder is left: ${left}`);
            assert.ok(left.includes(secondFolder), `the open page's folder is gone: ${left}`);
            assert.equal(left.length, 2);
        } finally {
            await own.close();
        }
    });
});

test('during and after a run the page asks only for the site\'s own files, with GETs and no body', async () => {
    const page = await openPage(browser.context, server.url);
    const servedAtLoad = server.log.length;
    const recording = recordRequests(browser.context);
    await convert(page, await fileFromDisk(join(ROOT, 'examples/codelist.inf'), 'codelist.inf'),
                  [fileOf('us.dat', 'x\r\n')]);
    await downloadAll(page);
    recording.stop();
    assertOnlySiteFiles({seen: recording.seen, served: server.log.slice(servedAtLoad)},
                        new URL(server.url).origin, await siteFilePaths(SITE));
    await page.close();
});
