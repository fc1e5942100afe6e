// What the page's tests in Chromium share: the paths they read, the
// expected region files and how they are compared, and per test file the
// servers and browsers its tests use, started before its first test and
// closed after its last.
import assert from 'node:assert/strict';
import {after, before, beforeEach} from 'node:test';
import {existsSync} from 'node:fs';
import {cp, mkdtemp, readdir, readFile, rm, writeFile} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {startStaticServer} from '../serve.mjs';
import {launchBrowser} from './browser.mjs';
import {openPage} from './page_driver.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const SITE = process.env.QUENDRA_SITE || join(ROOT, 'build-web/site');
export const FIXTURES = join(ROOT, 'tests/conversion/fixtures');
export const SCREENSHOTS = process.env.QUENDRA_SCREENSHOTS || join(ROOT, 'build-web/screenshots');

// A test gives at most six downloads: a shared page stays below twenty.
const DOWNLOADS_PER_SHARED_PAGE = 12;

// A given region file of 2 MiB and 4099 bytes: more than two of the
// worker's 1 MiB parts, and a tail.
export function largeGivenFile() {
    const bytes = Buffer.alloc(2 * 1024 * 1024 + 4099);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 131) % 256;
    return bytes;
}

export async function expectedFiles(dir) {
    const files = {};
    if (!existsSync(dir)) return files;
    for (const name of await readdir(dir)) files[name] = await readFile(join(dir, name));
    return files;
}

// A region file after a run: its bytes, a CR LF when its last line had no
// line end, then the records.
export function appendedTo(given, records) {
    const last = given.length > 0 ? given[given.length - 1] : 0x0a;
    return Buffer.concat([given, Buffer.from(last === 0x0a || last === 0x0d ? '' : '\r\n'), records]);
}

export function assertSameFiles(actual, expected) {
    assert.deepEqual(Object.keys(actual).sort(), Object.keys(expected).sort(), 'the download links offered');
    for (const name of Object.keys(expected)) {
        assert.ok(actual[name].equals(expected[name]), `${name} differs:\n${actual[name].toString('latin1')}`);
    }
}

// The servers and browsers of one test file, filled in before its first test:
//   server:        cross-origin isolated: the source is read ahead on a thread of its own
//   plainServer:   as any static server: the source is read as the engine reaches it
//   browser
// sharedPage(): called in a describe, {page}: one page of the browser that
// the describe's tests convert in one after another (opened before the
// first, closed after the last, opened anew after a dozen downloads):
// opening a page costs more than a small run, and a run never starts from
// the one before it.
export function startPageBed() {
    const bed = {
        server: null,
        plainServer: null,
        browser: null,
        sharedPage() {
            const shared = {page: null, downloads: 0};
            const open = async () => {
                shared.page = await openPage(bed.browser.context, bed.server.url);
                shared.downloads = 0;
                shared.page.on('download', () => shared.downloads++);
            };
            before(open);
            // Chromium stops starting a page's downloads after about twenty
            // (the 21st never came): a page that has given many is replaced.
            beforeEach(async () => {
                if (shared.downloads < DOWNLOADS_PER_SHARED_PAGE) return;
                await shared.page.close();
                await open();
            });
            after(() => shared.page.close());
            return shared;
        },
    };
    before(async () => {
        bed.server = await startStaticServer(SITE);
        bed.plainServer = await startStaticServer(SITE, 0, {isolated: false});
        bed.browser = await launchBrowser();
    });
    after(async () => {
        await bed.browser?.close();
        await bed.server?.close();
        await bed.plainServer?.close();
    });
    return bed;
}

// A copy of the site, served on its own (an origin of its own), whose
// named scripts import prelude, a module served beside them, first: the
// prelude takes away or breaks what the browser offers a worker, to see
// the page without it. The copy reaches every worker, a worker started by
// a worker too, whose request no route of the browser's sees.
// Resolves to {url, close}; close also removes the copy.
export async function servePreludedSite(scripts, prelude, {isolated = true} = {}) {
    const site = await mkdtemp(join(tmpdir(), 'quendra-preluded-site-'));
    try {
        await cp(SITE, site, {recursive: true});
        for (const script of scripts) {
            const path = join(site, script);
            await writeFile(path, `import './prelude-for-test.js';\n${await readFile(path, 'utf8')}`);
        }
        await writeFile(join(site, 'prelude-for-test.js'), prelude);
        const server = await startStaticServer(site, 0, {isolated});
        return {
            url: server.url,
            close: async () => {
                await server.close();
                await rm(site, {recursive: true, force: true});
            },
        };
    } catch (error) {
        await rm(site, {recursive: true, force: true});
        throw error;
    }
}
