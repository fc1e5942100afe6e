// The page in Chromium: the region files given to append to, replacing
// records already there, the download links, where the region files are
// kept while a run works (on disk, in memory), and no network after load.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {readFile} from 'node:fs/promises';
import {join} from 'node:path';

import {startStaticServer} from '../serve.mjs';
import {REGION_LINKS, convert, downloadAll, fileFromDisk, fileOf, openPage, shownText, summaryText} from './page_driver.mjs';
import {
    ROOT, SITE, FIXTURES, appendedTo, assertSameFiles, expectedFiles, largeGivenFile, servePreludedSite, startPageBed,
} from './page_bed.mjs';
import {assertOnlySiteFiles, recordRequests, siteFilePaths} from './requests.mjs';

const bed = startPageBed();

// The run's records in place of the sections of their names, as
// quendra-convert --replace writes them (fixtures/replace/expected was
// written by it from fixtures/replace/given).
describe('replacing records already there', () => {
    const REPLACE = join(ROOT, 'web/tests/fixtures/replace');

    test('the run\'s sections take the place of the old ones, other sections and files stay as they were', async () => {
        const given = await expectedFiles(join(REPLACE, 'given'));
        const page = await openPage(bed.browser.context, bed.server.url);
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

// The cases convert one after another in one page.
describe('appending', () => {
    const shared = bed.sharedPage();
    const givenPal = Buffer.from('[SLES_000.01]\r\nt=PAL\r\nn=Caf\xe9 \x80\xff\r\nc=0\r\n\r\n', 'latin1');
    const givenUs = Buffer.from('; kept as given\r\n', 'latin1');

    test('records are appended to the given files, and a second run starts from them again', async () => {
        const expected = await expectedFiles(join(ROOT, 'examples/expected'));
        const {page} = shared;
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
    });

    test('without given files a second run starts from none, not from the previous result', async () => {
        const expected = await expectedFiles(join(ROOT, 'examples/expected'));
        const {page} = shared;
        const source = await fileFromDisk(join(ROOT, 'examples/codelist.inf'), 'codelist.inf');
        await convert(page, source, [fileOf('us.dat', givenUs)]);
        await convert(page, source, []);
        assertSameFiles(await downloadAll(page), expected);
    });

    // The parts move to the page as they are; a link's download is made on
    // its first use and must give the same bytes on the next.
    test('a given file larger than the worker\'s 1 MiB parts keeps every byte, download after download', async () => {
        const expected = await expectedFiles(join(ROOT, 'examples/expected'));
        const large = largeGivenFile();
        const {page} = shared;
        await convert(page, await fileFromDisk(join(ROOT, 'examples/codelist.inf'), 'codelist.inf'),
                      [fileOf('us.dat', large)]);
        const wanted = appendedTo(large, expected['us.dat']);
        for (let download = 1; download <= 2; download++) {
            const files = await downloadAll(page);
            assert.ok(files['us.dat'].equals(wanted), `download ${download}`);
        }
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
            const {page} = shared;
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
        });
    }

    test('a given file is offered back even when no record was added to it', async () => {
        const {page} = shared;
        await convert(page, await fileFromDisk(join(FIXTURES, 'sample_game/codelist.inf'), 'codelist.inf'),
                      [fileOf('us.dat', givenUs)]);
        const files = await downloadAll(page);
        assert.ok(files['us.dat'].equals(givenUs));
        assert.ok(files['pale.dat'].equals(await readFile(join(FIXTURES, 'sample_game/expected/pale.dat'))));
    });
});

// Each download line as a reader sees it: the link, the file's size and
// what it holds, with no gap before the punctuation between them.
test('the download lines read as sentences', async () => {
    const page = await openPage(bed.browser.context, bed.server.url);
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
            const page = await openPage(bed.browser.context, bed.server.url);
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
// memory (the worker compares both once a source is picked). Each case is
// a copy of the site whose worker's script imports a line of its own first
// (servePreludedSite), taking away, breaking or slowing the sync access
// handles (a slow write moves the worker's clock on by ten seconds, which
// no fill of new memory takes). The part keeper writes the parts where the
// page is cross-origin isolated, the worker itself where it is not: a
// write that fails is tried on both, the keeper's script importing the
// line too. Each case has a page and an origin of its own: all at once.
describe('the region files on disk, in memory where they cannot be', {concurrency: 4}, () => {
    const large = largeGivenFile();
    // Each prelude with the bytes on disk it leaves at the end of the run
    // (1 MiB: us.dat's first part), which shows that it took effect.
    const preludes = {
        'no sync access handles': {onDisk: 0, prelude: 'delete FileSystemFileHandle.prototype.createSyncAccessHandle;'},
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
    // Each handle takes its first 1 MiB part, then finds the disk full.
    const fullAfterFirstPart = {onDisk: 1024 * 1024, prelude: `{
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
    }`};
    // Each run of the page gets us.dat's first part on disk and the rest in memory.
    const checkRuns = async (page, onDisk) => {
        const expected = await expectedFiles(join(ROOT, 'examples/expected'));
        const source = await fileFromDisk(join(ROOT, 'examples/codelist.inf'), 'codelist.inf');
        for (let run = 1; run <= 2; run++) {
            const {memory} = await convert(page, source, [fileOf('us.dat', large)]);
            const files = await downloadAll(page);
            assertSameFiles(files, {...expected, 'us.dat': appendedTo(large, expected['us.dat'])});
            assert.equal(memory.onDisk, onDisk, `run ${run}`);
        }
    };
    const cases = [
        ...Object.entries(preludes).map(([name, {onDisk, prelude}]) => ({name, scripts: ['worker.js'], prelude, onDisk})),
        ...[true, false].map((isolated) => ({
            name: `a write that fails after the first part, written by ${isolated ? 'the part keeper' : 'the worker'}`,
            scripts: ['worker.js', 'part_keeper.js'], ...fullAfterFirstPart, isolated,
        })),
    ];
    for (const {name, scripts, prelude, onDisk, isolated = true} of cases) {
        test(name, async () => {
            const server = await servePreludedSite(scripts, prelude, {isolated});
            try {
                const page = await openPage(bed.browser.context, server.url);
                assert.equal(await page.evaluate(() => crossOriginIsolated), isolated);
                await checkRuns(page, onDisk);
                await page.close();
            } finally {
                await server.close();
            }
        });
    }

    // A server of its own: no other case's page is at its origin.
    test('a closed page\'s folder is removed by the next page, an open page\'s is kept', async () => {
        const own = await startStaticServer(SITE);
        const folders = (page) => page.evaluate(async () => {
            const names = [];
            for await (const name of (await navigator.storage.getDirectory()).keys()) {
                if (name.startsWith('quendra-region-files-')) names.push(name);
            }
            return names;
        });
        const pages = [];
        const openOwn = async () => {
            const page = await openPage(bed.browser.context, own.url);
            pages.push(page);
            return page;
        };
        try {
            const example = await fileFromDisk(join(ROOT, 'examples/codelist.inf'), 'codelist.inf');
            const first = await openOwn();
            await convert(first, example);
            const [firstFolder, ...others] = await folders(first);
            assert.deepEqual(others, []);
            const second = await openOwn();
            const secondFolder = (await folders(second)).find((name) => name !== firstFolder);
            assert.ok(secondFolder, 'the second page has a folder of its own');
            // The first page's files are still there: its links give them.
            assertSameFiles(await downloadAll(first), await expectedFiles(join(ROOT, 'examples/expected')));
            await first.close();
            // Closed, the first page gives up its lock.
            await second.waitForFunction(async (name) => !(await navigator.locks.query()).held.some((lock) => lock.name === name),
                                         firstFolder);
            const third = await openOwn();
            const left = await folders(third);
            assert.ok(!left.includes(firstFolder), `the closed page's folder is left: ${left}`);
            assert.ok(left.includes(secondFolder), `the open page's folder is gone: ${left}`);
            assert.equal(left.length, 2);
        } finally {
            for (const page of pages) await page.close();
            await own.close();
        }
    });
});

test('during and after a run the page asks only for the site\'s own files, with GETs and no body', async () => {
    const page = await openPage(bed.browser.context, bed.server.url);
    const servedAtLoad = bed.server.log.length;
    const recording = recordRequests(bed.browser.context);
    await convert(page, await fileFromDisk(join(ROOT, 'examples/codelist.inf'), 'codelist.inf'),
                  [fileOf('us.dat', 'x\r\n')]);
    await downloadAll(page);
    recording.stop();
    assertOnlySiteFiles({seen: recording.seen, served: bed.server.log.slice(servedAtLoad)},
                        new URL(bed.server.url).origin, await siteFilePaths(SITE));
    await page.close();
});
