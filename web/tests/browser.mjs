// Debian's Chromium driven by playwright-core: a fresh profile per launch,
// no browser download, no network beyond the test's own server.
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

export async function launchBrowser({viewport = {width: 1280, height: 900}, extraArgs = []} = {}) {
    const profile = await mkdtemp(join(tmpdir(), 'quendra-chromium-'));
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: CHROMIUM,
        headless: true,
        args: [...ARGS, ...extraArgs],
        viewport,
        acceptDownloads: true,
    });
    return {
        context,
        close: async () => {
            await context.close();
            await rm(profile, {recursive: true, force: true});
        },
    };
}
