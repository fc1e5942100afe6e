// Draws the page after a conversion of the example database, for the
// README: `node web/page_screenshot.mjs SITE OUTPUT.png`. Run by
// scripts/screenshots (make screenshots), with the page's own test helpers.
import {mkdir} from 'node:fs/promises';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {startStaticServer} from './serve.mjs';
import {launchBrowser} from './tests/browser.mjs';
import {convert, fileFromDisk, listedFindings, openPage} from './tests/page_driver.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const [site, output] = process.argv.slice(2);
if (!site || !output) {
    console.error('usage: node web/page_screenshot.mjs SITE OUTPUT.png');
    process.exit(2);
}

const server = await startStaticServer(resolve(site));
const browser = await launchBrowser({viewport: {width: 1000, height: 760}});
try {
    const page = await openPage(browser.context, server.url);
    const outcome = await convert(page, await fileFromDisk(join(ROOT, 'examples/codelist.inf'), 'codelist.inf'));
    if (outcome.error) throw new Error(`the example did not convert: ${outcome.error}`);
    await listedFindings(page);
    await mkdir(dirname(resolve(output)), {recursive: true});
    await page.screenshot({path: output, fullPage: true});
    console.log(`saved ${output}`);
} finally {
    await browser.close();
    await server.close();
}
