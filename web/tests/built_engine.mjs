// The page's engine as built (build-web/site, or QUENDRA_SITE): quendra.js,
// an ES module, imported and started in Node on its in-memory files.
import {readFile} from 'node:fs/promises';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const SITE = process.env.QUENDRA_SITE || join(ROOT, 'build-web/site');

// Resolves to the engine's Module.
export async function startBuiltEngine() {
    const glue = pathToFileURL(join(SITE, 'quendra.js')).href;
    // Built for a worker only, the glue reads self.location as it starts.
    globalThis.self ??= {location: {href: glue}};
    const {default: createQuendra} = await import(glue);
    return createQuendra({wasmBinary: await readFile(join(SITE, 'quendra.wasm')), print: () => {}, printErr: () => {}});
}
