// The page's look and keyboard use: the window's texts, labelled controls,
// a layout without sideways scrolling, and screenshots at two widths.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';
import {mkdir} from 'node:fs/promises';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {startStaticServer} from '../serve.mjs';
import {launchBrowser} from './browser.mjs';
import {convert, fileFromDisk, openPage} from './page_driver.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const SITE = process.env.QUENDRA_SITE || join(ROOT, 'build-web/site');
const SCREENSHOTS = process.env.QUENDRA_SCREENSHOTS || join(ROOT, 'build-web/screenshots');

const WIDTHS = [
    {name: 'phone', viewport: {width: 390, height: 844}},
    {name: 'desktop', viewport: {width: 1280, height: 800}},
];

// One browser for the file; each width is a page of its own.
let server;
let browser;

before(async () => {
    server = await startStaticServer(SITE);
    browser = await launchBrowser();
    await mkdir(SCREENSHOTS, {recursive: true});
});

after(async () => {
    await browser?.close();
    await server?.close();
});

for (const {name, viewport} of WIDTHS) {
    describe(`at ${name} width`, () => {
        let page;

        before(async () => {
            page = await openPage(browser.context, server.url, {viewport});
        });

        after(async () => {
            await page?.close();
        });

        test('shows the window\'s texts and picture', async () => {
            for (const text of ['Convert [vell] to Tisko! (BETA)', '[vell] Database', 'Convert >>',
                                'This tool convert the [vell] Cheat Database into the Tisko! format.',
                                'Created By Wendral']) {
                assert.ok(await page.getByText(text, {exact: true}).isVisible(), `"${text}" is not shown`);
            }
            const picture = await page.$eval('.picture img', (img) => img.complete && img.naturalWidth);
            assert.equal(picture, 52);
        });

        test('every control has a label and nothing scrolls sideways', async () => {
            for (const id of ['source', 'existing', 'replace', 'progress']) {
                const labels = await page.$eval(`#${id}`, (el) => [...el.labels].map((l) => l.textContent.trim()));
                assert.ok(labels.length > 0 && labels[0] !== '', `#${id} has no label`);
            }
            assert.equal(await page.$eval('#progress', (el) => el.tagName), 'PROGRESS');
            const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
            assert.ok(overflow <= 0, `the page is ${overflow}px wider than the screen`);
        });

        test('converts with the keyboard alone, and the result fits the screen', async () => {
            await page.setInputFiles('#source', await fileFromDisk(join(ROOT, 'examples/codelist.inf'), 'codelist.inf'));
            const order = [];
            await page.focus('#source');
            for (let i = 0; i < 4; i++) {
                await page.keyboard.press('Tab');
                order.push(await page.evaluate(() => document.activeElement.id));
            }
            // Chromium can give the page a folder: "Choose folder" comes first.
            assert.deepEqual(order, ['folder', 'existing', 'replace', 'convert']);
            await page.keyboard.press('Enter');
            await page.waitForFunction(() => document.getElementById('form').dataset.runs === '1');
            // The result takes the focus, so that a screen reader reads it; the
            // downloads follow it and the rest of the page comes before.
            assert.equal(await page.evaluate(() => document.activeElement.id), 'summary');
            await page.keyboard.press('Tab');
            assert.equal(await page.evaluate(() => document.activeElement.id), 'download-pale');
            await page.keyboard.press('Shift+Tab');
            assert.equal(await page.evaluate(() => document.activeElement.id), 'credit');
            const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
            assert.ok(overflow <= 0, `the result is ${overflow}px wider than the screen`);
            await page.screenshot({path: join(SCREENSHOTS, `${name}.png`), fullPage: true});
        });
    });
}

test('a convert without a source opens the file picker, and picking a file there clears the request', async () => {
    const page = await openPage(browser.context, server.url);
    try {
        const before = await page.textContent('#summary');
        const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#convert')]);
        assert.equal(await chooser.element().getAttribute('id'), 'source');
        assert.match(await page.textContent('#summary'), /Pick a \[vell\] database first/);
        await chooser.setFiles(await fileFromDisk(join(ROOT, 'examples/codelist.inf'), 'codelist.inf'));
        assert.equal(await page.textContent('#summary'), before);
    } finally {
        await page.close();
    }
});

// Opened as a file the worker cannot start: the page says how to open it.
test('opened from disk, the page says that it must be served', async () => {
    const page = await browser.context.newPage();
    try {
        await page.goto(pathToFileURL(join(SITE, 'index.html')).href);
        const sentence = page.getByText('must be served', {exact: false});
        await sentence.waitFor({state: 'visible', timeout: 10_000});
        assert.match(await sentence.textContent(), /make web-serve.*any static web server/);
        assert.equal(await page.isDisabled('#convert'), true);
    } finally {
        await page.close();
    }
});
