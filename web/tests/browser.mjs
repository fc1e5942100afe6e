// Debian's Chromium driven by playwright-core: a fresh profile per launch,
// no browser download, no network beyond the test's own server. With
// inPrivate the browser has no profile on disk at all: its context is one
// made by browser.newContext(), as a private (incognito) window is, whose
// storage (the origin-private file system among it) lives in memory.
import {mkdtemp, rm} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {chromium} from 'playwright-core';

export const CHROMIUM = process.env.QUENDRA_CHROMIUM || '/usr/bin/chromium';

const ARGS = [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
];

// serviceWorkers: 'block' keeps the page from registering its service
// worker, so that context.route sees every request of the page's workers.
export async function launchBrowser({viewport = {width: 1280, height: 900}, extraArgs = [], serviceWorkers = 'allow',
                                     inPrivate = false} = {}) {
    if (inPrivate) {
        const browser = await chromium.launch({executablePath: CHROMIUM, headless: true, args: [...ARGS, ...extraArgs]});
        const context = await browser.newContext({viewport, acceptDownloads: true, serviceWorkers});
        return {context, close: () => browser.close()};
    }
    const profile = await mkdtemp(join(tmpdir(), 'quendra-chromium-'));
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: CHROMIUM,
        headless: true,
        args: [...ARGS, ...extraArgs],
        viewport,
        acceptDownloads: true,
        serviceWorkers,
    });
    return {
        context,
        close: async () => {
            await context.close();
            await rm(profile, {recursive: true, force: true});
        },
    };
}
