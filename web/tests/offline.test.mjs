// The page as an installed app: its manifest and icons, the service worker
// that keeps it working with the network off, a new build taking over on
// the next visit, and a page without a service worker working as before.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';
import {execFileSync} from 'node:child_process';
import {constants} from 'node:fs';
import {cp, mkdtemp, open, readFile, readdir, rm, writeFile} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {startStaticServer} from '../serve.mjs';
import {launchBrowser} from './browser.mjs';
import {convert, downloadAll, fileFromDisk, openPage} from './page_driver.mjs';
import {assertOnlySiteFiles, recordRequests, siteFilePaths} from './requests.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const SITE = process.env.QUENDRA_SITE || join(ROOT, 'build-web/site');
const EXAMPLE = join(ROOT, 'examples/codelist.inf');

let expected;
let scratch;
// One browser, with a profile on disk, for the whole file. Each test has a
// server of its own, so an origin of its own: the service worker, its
// caches and the page's storage start afresh as on a first visit, without
// the cost of another browser. A test that takes the network away gives it
// back before it ends.
let browser;

before(async () => {
    expected = {};
    const dir = join(ROOT, 'examples/expected');
    for (const name of await readdir(dir)) expected[name] = await readFile(join(dir, name));
    scratch = await mkdtemp(join(tmpdir(), 'quendra-sites-'));
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await rm(scratch, {recursive: true, force: true});
});

// Runs test(page, server) with a page of its own at a server of site's own,
// then closes both and puts the network back.
async function withOwnOrigin(site, test) {
    const server = await startStaticServer(site);
    let page = null;
    try {
        page = await openPage(browser.context, server.url);
        await test(page, server);
    } finally {
        await page?.close();
        await browser.context.setOffline(false);
        await server.close();
    }
}

// A copy of the built site that a test may change.
async function siteCopy(name) {
    const copy = join(scratch, name);
    await cp(SITE, copy, {recursive: true});
    return copy;
}

// Resolves to what the page tells of the run (page_driver.mjs: nextRun).
async function convertsTheExample(page) {
    const run = await convert(page, await fileFromDisk(EXAMPLE, 'codelist.inf'));
    assert.deepEqual(await downloadAll(page), expected);
    return run;
}

async function serviceWorkerState(page) {
    return page.evaluate(async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        return {
            controller: navigator.serviceWorker.controller?.scriptURL ?? null,
            active: registration?.active?.state ?? null,
            caches: await caches.keys(),
            isolated: self.crossOriginIsolated,
        };
    });
}

// One server and page for the tests that keep the site as built.
describe('installable', () => {
    let server;
    let page;

    before(async () => {
        server = await startStaticServer(SITE);
        page = await openPage(browser.context, server.url);
    });

    after(async () => {
        await page?.close();
        await server?.close();
    });

    test('the manifest names the app, its start, display, colour and icons', async () => {
        const manifest = await page.evaluate(async () => {
            const link = document.querySelector('link[rel="manifest"]');
            return (await fetch(link.href)).json();
        });
        assert.equal(manifest.name, 'Convert [vell] to Tisko!');
        assert.equal(manifest.short_name, 'Quendra');
        assert.equal(manifest.start_url, './');
        assert.equal(manifest.display, 'standalone');
        assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
        const sizes = await page.evaluate((icons) => Promise.all(icons.map(async (icon) => {
            const image = new Image();
            image.src = icon.src;
            await image.decode();
            return [icon.sizes, `${image.naturalWidth}x${image.naturalHeight}`, icon.type];
        })), manifest.icons);
        assert.deepEqual(sizes, [['192x192', '192x192', 'image/png'], ['512x512', '512x512', 'image/png']]);
    });

    test('the service worker is active and controls the page', async () => {
        const state = await serviceWorkerState(page);
        assert.equal(state.controller, `${server.url}sw.js`);
        assert.equal(state.active, 'activated');
        assert.equal(state.caches.length, 1);
        assert.match(state.caches[0], /^quendra-[0-9a-f]{16}$/);
        assert.equal(state.isolated, true);
    });

    test('the browser finds the page installable', async () => {
        const cdp = await browser.context.newCDPSession(page);
        const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors, []);
        await cdp.detach();
    });
});

test('with the network off the page loads again, isolated, and converts byte for byte', async () => {
    const seen = [];
    const record = (request) => seen.push(request.url());
    browser.context.on('request', record);
    try {
        await withOwnOrigin(SITE, async (page, server) => {
            assert.deepEqual(seen.filter((url) => !url.startsWith(server.url)), [], 'only the site\'s own files');
            await browser.context.setOffline(true);
            await server.close();
            for (const address of [server.url, `${server.url}index.html?from=home-screen`]) {
                await page.goto(address);
                await page.waitForSelector('#convert:not([disabled])');
                await page.evaluate(() => delete document.getElementById('form').dataset.runs);
                const {memory} = await convertsTheExample(page);
                assert.equal(memory.readAhead, true, 'cross-origin isolated offline: the source is read ahead');
            }
        });
    } finally {
        browser.context.off('request', record);
    }
});

// On a visit the service worker serves, Convert works as soon as the engine
// is ready: it does not wait for the check of sw.js for a newer build,
// which the browser holds for a second or more after the page's last
// request (Convert waited 2-3 s for it). Here the server cannot answer
// that check until the run is over: sw.js is a named pipe, which the
// server reads only once the test writes the worker into it. Whatever goes
// out meanwhile and after the run is the site's own files, asked for with
// GETs that carry nothing.
test('a returning visit converts at once, asking only for the site\'s own files', async () => {
    const site = await siteCopy('returning');
    const serviceWorker = join(site, 'sw.js');
    const worker = await readFile(serviceWorker);
    let pipe = null;
    try {
        await withOwnOrigin(site, async (page, server) => {
            const servedBefore = server.log.length;
            await rm(serviceWorker);
            execFileSync('mkfifo', [serviceWorker]);
            // Read and write, so that opening it waits for no reader.
            pipe = await open(serviceWorker, constants.O_RDWR);
            const recording = recordRequests(browser.context);
            await page.reload();
            await page.waitForSelector('#convert:not([disabled])');
            assert.notEqual((await serviceWorkerState(page)).controller, null, 'the service worker serves the visit');
            await convertsTheExample(page);
            // The worker back as a file for later requests, and into the pipe for the one waiting.
            await rm(serviceWorker);
            await writeFile(serviceWorker, worker);
            await pipe.write(worker);
            await pipe.close();
            pipe = null;
            // The browser's check comes about a second after the page's last
            // request: the recording goes on until it has been answered, 2.5 s at most.
            const checkedAfter = Date.now() + 2500;
            while (Date.now() < checkedAfter && !server.log.slice(servedBefore).some(({url}) => url.startsWith('/sw.js'))) {
                await new Promise((resolve) => setTimeout(resolve, 50));
            }
            recording.stop();
            assertOnlySiteFiles({seen: recording.seen, served: server.log.slice(servedBefore)},
                                new URL(server.url).origin, await siteFilePaths(site));
        });
    } finally {
        await pipe?.close();
    }
});

test('a changed build is taken on the next visit, offline from then on; the old cache is deleted', async () => {
    const site = await siteCopy('changing');
    await withOwnOrigin(site, async (page, server) => {
        const [oldCache] = (await serviceWorkerState(page)).caches;
        const worker = await readFile(join(site, 'sw.js'), 'utf8');
        await writeFile(join(site, 'sw.js'), worker.replace(oldCache.slice('quendra-'.length), '0123456789abcdef'));
        const html = await readFile(join(site, 'index.html'), 'utf8');
        await writeFile(join(site, 'index.html'), html.replace('Created By Wendral', 'Created By Wendral, rebuilt'));

        // The page loads from the old build, finds the new one and reloads into it.
        await page.reload();
        await page.waitForFunction(() => document.getElementById('credit').textContent.endsWith('rebuilt') &&
                                         !document.getElementById('convert').disabled);
        assert.deepEqual((await serviceWorkerState(page)).caches, ['quendra-0123456789abcdef']);
        await browser.context.setOffline(true);
        await server.close();
        await page.reload();
        await page.waitForSelector('#convert:not([disabled])');
        assert.equal(await page.textContent('#credit'), 'Created By Wendral, rebuilt');
        await convertsTheExample(page);
    });
});

test('a page whose service worker cannot register converts as before', async () => {
    const site = await siteCopy('without-worker');
    await rm(join(site, 'sw.js'));
    await withOwnOrigin(site, async (page) => {
        assert.equal((await serviceWorkerState(page)).controller, null);
        await convertsTheExample(page);
    });
});
