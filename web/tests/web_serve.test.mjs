// `make web-serve` as the README shows it: the Makefile's recipe, run as
// it stands (on a free port rather than 8080), serves the built page, and
// the address the README gives is the recipe's default.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {readFile} from 'node:fs/promises';
import {dirname, join, resolve} from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const SITE = process.env.QUENDRA_SITE || join(ROOT, 'build-web/site');

// The Makefile's recipe for target, its variables given values.
async function recipe(target, values) {
    const makefile = await readFile(join(ROOT, 'Makefile'), 'utf8');
    const lines = makefile.split('\n');
    const at = lines.findIndex((line) => line.startsWith(`${target}:`));
    assert.ok(at >= 0, `no ${target} target`);
    const command = lines[at + 1].replace(/^\t@?/, '');
    return command.replace(/\$\((\w+)\)/g, (whole, name) => {
        assert.ok(name in values, `the recipe uses $(${name})`);
        return values[name];
    });
}

// The first line the command prints, and the process.
function startPrinting(command) {
    const child = spawn('sh', ['-c', `exec ${command}`], {cwd: ROOT, stdio: ['ignore', 'pipe', 'inherit']});
    const firstLine = new Promise((resolveLine, reject) => {
        let text = '';
        child.stdout.on('data', (chunk) => {
            text += chunk;
            if (text.includes('\n')) resolveLine(text.split('\n')[0]);
        });
        child.once('exit', (code) => reject(new Error(`${command} ended (${code}) before it printed a line`)));
    });
    return {child, firstLine};
}

test('make web-serve serves the page where the README says', async () => {
    const makefile = await readFile(join(ROOT, 'Makefile'), 'utf8');
    const readme = await readFile(join(ROOT, 'README.md'), 'utf8');
    const port = /^WEB_PORT\s*\?=\s*(\d+)/m.exec(makefile)[1];
    assert.match(readme, new RegExp(`\`make web-serve\` serves it on http://127\\.0\\.0\\.1:${port}/`));

    const {child, firstLine} = startPrinting(await recipe('web-serve', {WEB_BUILD: dirname(SITE), WEB_PORT: '0'}));
    try {
        const line = await firstLine;
        const url = /at (http:\/\/127\.0\.0\.1:\d+\/)/.exec(line)[1];
        const response = await fetch(url);
        assert.equal(response.status, 200);
        assert.match(await response.text(), /<title>Convert \[vell\] to Tisko!/);
    } finally {
        child.kill();
    }
});
