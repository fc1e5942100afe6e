// The page in Chromium: conversions compared byte for byte with the expected
// region files, what a run left out, the sources the page must cope with.
// The given region files, replacing, the downloads and where the region
// files are kept: conversion_files.test.mjs.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {mkdir, readFile, rm, utimes, writeFile} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import {convert, downloadAll, fileFromDisk, fileOf, listedFindings, nextRun, openPage, summaryText} from './page_driver.mjs';
import {FIXTURES, ROOT, SCREENSHOTS, assertSameFiles, expectedFiles, startPageBed} from './page_bed.mjs';

const bed = startPageBed();

describe('converting in the page gives the expected region files', () => {
    const shared = bed.sharedPage();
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
            const {page} = shared;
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
        });
    }
});

describe('what a run left out is listed under the result', () => {
    const shared = bed.sharedPage();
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
            const {page} = shared;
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
        });
    }
});

describe('sources the page must cope with', () => {
    const shared = bed.sharedPage();
    test('an empty source converts nothing and asks for another file', async () => {
        const {page} = shared;
        await convert(page, fileOf('codelist.inf', ''));
        assert.match(await summaryText(page), /source codelist\.inf: is empty: pick a \[vell\] database/);
        assert.deepEqual(Object.keys(await downloadAll(page)), []);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'source');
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
            const {page} = shared;
            await convert(page, fileOf('picture.bin', c.source));
            assertSameFiles(await downloadAll(page), c.files);
            assert.match(await summaryText(page), new RegExp(`Converted\\..*Lines read: ${c.lines}\\b`));
        });
    }

    for (const reading of ['read ahead', 'read as reached']) {
        test(`a source that changed after it was picked fails with the whole story (${reading})`, async () => {
            const path = join(tmpdir(), `quendra-changing-${process.pid}.inf`);
            const original = await readFile(join(ROOT, 'examples/codelist.inf'));
            await writeFile(path, original);
            const page = await openPage(bed.browser.context, (reading === 'read ahead' ? bed.server : bed.plainServer).url);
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
// Picked, a source this large has the worker warm its engine up
// (warm_up.js): a run asked for at once stops the warm-up, one asked for
// after a pause finds it done or nearly; neither the warm-up's bytes nor
// its captions reach the page.
describe('a source larger than the chunks it is read in', () => {
    // The example is 550 bytes: 32,000 copies are 17.6 MB, each of the four
    // shared chunks filled twice or more when read ahead, three reads when
    // read as reached; 16,000 copies are 8.8 MB, just large enough to be
    // warmed up for.
    const cases = [
        {name: 'read ahead', readAhead: true, pauseMs: 0, copies: 32_000},
        {name: 'read as reached', readAhead: false, pauseMs: 0, copies: 32_000},
        {name: 'read ahead, Convert pressed after a pause', readAhead: true, pauseMs: 600, copies: 16_000},
    ];
    for (const {name, readAhead, pauseMs, copies} of cases) {
        test(name, async () => {
            const example = await readFile(join(ROOT, 'examples/codelist.inf'));
            const path = join(tmpdir(), `quendra-large-${process.pid}.inf`);
            await writeFile(path, Buffer.concat(Array(copies).fill(example)));
            const page = await openPage(bed.browser.context, (readAhead ? bed.server : bed.plainServer).url);
            try {
                if (pauseMs > 0) {
                    const before = await page.textContent('#description');
                    await page.setInputFiles('#source', path);
                    await page.waitForTimeout(pauseMs);
                    assert.equal(await page.textContent('#description'), before);
                    assert.equal(await page.$eval('#progress', (bar) => bar.value), 0);
                }
                const {memory} = await convert(page, path);
                assert.equal(memory.readAhead, readAhead);
                const expected = await expectedFiles(join(ROOT, 'examples/expected'));
                const files = await downloadAll(page);
                for (const region of Object.keys(expected)) {
                    assert.ok(files[region].equals(Buffer.concat(Array(copies).fill(expected[region]))), region);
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
    const page = await openPage(bed.browser.context, bed.server.url);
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
