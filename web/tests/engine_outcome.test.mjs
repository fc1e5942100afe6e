// The JSON outcome the engine hands the page, checked against the shape
// documented in web/quendra_web.h: every key the engine writes is
// documented, every key not marked "?" is there, and each value has the
// documented type. Runs the built engine in Node on its in-memory files.
import assert from 'node:assert/strict';
import {before, describe, test} from 'node:test';
import {readFile} from 'node:fs/promises';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {startBuiltEngine} from './built_engine.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

// The block after "outcome JSON:" in the header, comment marks taken off.
async function documentedShape() {
    const lines = (await readFile(join(ROOT, 'web/quendra_web.h'), 'utf8')).split('\n');
    const start = lines.indexOf('// outcome JSON:') + 1;
    const end = lines.indexOf('// }', start) + 1;
    return JSON.parse(lines.slice(start, end).map((line) => line.replace(/^\/\/ ?/, '')).join('\n'));
}

// Where value departs from shape, as "path: what"; [] when it fits. A
// string shape names a type ("number: note") or the values allowed
// ("a|b"); an array of one shape is a list of it, of several a tuple.
function departures(value, shape, path = 'outcome') {
    if (typeof shape === 'string') {
        if (shape.includes('|') && !shape.includes(':')) {
            return shape.split('|').includes(value) ? [] : [`${path}: ${JSON.stringify(value)} is not one of ${shape}`];
        }
        const type = shape.split(':')[0];
        return typeof value === type ? [] : [`${path}: ${JSON.stringify(value)} is not a ${type}`];
    }
    if (Array.isArray(shape)) {
        if (!Array.isArray(value)) return [`${path}: not an array`];
        if (shape.length === 1) return value.flatMap((item, i) => departures(item, shape[0], `${path}[${i}]`));
        if (value.length !== shape.length) return [`${path}: ${value.length} items, not ${shape.length}`];
        return value.flatMap((item, i) => departures(item, shape[i], `${path}[${i}]`));
    }
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return [`${path}: not an object`];
    const found = [];
    const documented = new Map(Object.entries(shape).map(([key, inner]) => [key.replace(/\?$/, ''), {inner, optional: key.endsWith('?')}]));
    for (const key of Object.keys(value)) {
        if (!documented.has(key)) found.push(`${path}.${key}: not documented`);
    }
    for (const [key, {inner, optional}] of documented) {
        if (!(key in value)) {
            if (!optional) found.push(`${path}.${key}: missing`);
            continue;
        }
        found.push(...departures(value[key], inner, `${path}.${key}`));
    }
    return found;
}

let Module;
let shape;

before(async () => {
    shape = await documentedShape();
    Module = await startBuiltEngine();
});

const EXAMPLE = join(ROOT, 'examples/codelist.inf');
const REPLACE = join(ROOT, 'web/tests/fixtures/replace');
const crlf = (...lines) => Buffer.from(lines.map((line) => `${line}\r\n`).join(''), 'latin1');

// A fresh folder /run<N>/out holding given, and the source; the outcome of
// converting it, and the findings file's text.
let runs = 0;
function convert({source, given = {}, folders = [], replace = false}) {
    const FS = Module.FS;
    const dir = `/run${++runs}`;
    FS.mkdir(dir);
    FS.mkdir(`${dir}/out`);
    for (const [name, bytes] of Object.entries(given)) FS.writeFile(`${dir}/out/${name}`, bytes);
    for (const name of folders) FS.mkdir(`${dir}/out/${name}`);
    FS.writeFile(`${dir}/codelist.inf`, source);
    const json = Module.ccall('quendra_convert', 'string', ['string', 'string', 'string', 'string', 'string', 'number'],
                              [`${dir}/codelist.inf`, 'codelist.inf', `${dir}/out`, 'tisko', `${dir}/warnings.txt`, replace ? 1 : 0]);
    const findings = FS.analyzePath(`${dir}/warnings.txt`).exists ? FS.readFile(`${dir}/warnings.txt`, {encoding: 'utf8'}) : '';
    return {outcome: JSON.parse(json), findings};
}

test('the region files are named by the engine, in its order', () => {
    assert.deepEqual(JSON.parse(Module.ccall('quendra_region_files', 'string', [], [])), ['pale.dat', 'jap.dat', 'us.dat']);
});

describe('the outcome has the documented shape', () => {
    const manyDropped = crlf('#G#SLUS-00001#', ...Array(1003).fill(['"T?', '1']).flat(), '"K', '2', '.end');
    const cases = [
        {name: 'converted, with findings', source: async () => readFile(EXAMPLE),
         check: ({outcome}) => {
             assert.equal(outcome.status, 'converted');
             assert.deepEqual(outcome.regions, ['pale.dat', 'jap.dat', 'us.dat'].map((file) => ({
                 file, records: 1, line: `${file}: 1 record appended`, added: '1 record added'})));
             assert.equal(outcome.headline, 'Converted.');
             assert.ok(outcome.findings.length > 0 && outcome.findingsTotal === outcome.findings.length);
         }},
        // The warnings every front end gives alike: a UTF-16 source, a byte
        // that is not UTF-8 in a title, a section name written twice.
        {name: 'converted, with the warnings of a UTF-16 source',
         source: async () => Buffer.concat([Buffer.from([0xff, 0xfe]),
                                            Buffer.from('#G#SLUS-1#\r\n"T\r\n1\r\n.end\r\n', 'utf16le')]),
         check: ({outcome}) => {
             assert.equal(outcome.findings.length, 1);
             assert.match(outcome.findings[0][1], /^the source is UTF-16 text \(it starts with a UTF-16 byte order mark\)/);
         }},
        {name: 'converted, with a title escaped and a section written twice',
         source: async () => crlf('#A#SLUS-200000#', '"Caf\xe9 \x9b?', '1?', '"K', '1', '#B#SLUS-200001#', '"K', '2', '.end'),
         check: ({outcome}) => {
             assert.deepEqual(outcome.findings.map(([line, text]) => [line, text]), [
                 [2, 'cheat "Caf\\xe9 \\x9b?" dropped: it holds "?"'],
                 [6, 'game "B" is written under [SLUS_200.00], as is the game at line 1 in us.dat: readers find ' +
                     'only the first of the two; give one of them another serial']]);
         }},
        {name: 'more findings than are kept', source: async () => manyDropped,
         check: ({outcome, findings}) => {
             assert.equal(outcome.findings.length, 1000);
             assert.equal(outcome.findingsNotKept, 3);
             assert.equal(outcome.findingsTotal, 1003);
             assert.equal(findings.split('\n').length - 1, 1003, 'the findings file holds every one');
         }},
        {name: 'failed: a region file\'s name taken by a folder, named in the user\'s folder',
         source: async () => readFile(EXAMPLE), folders: ['jap.dat'],
         check: ({outcome}) => {
             assert.equal(outcome.status, 'failed');
             assert.equal(outcome.story, 'cannot open tisko/jap.dat: Is a directory');
             assert.equal(outcome.appendedBefore, 'no record appended before the failure');
         }},
        {name: 'browsed: an empty source', source: async () => Buffer.alloc(0),
         check: ({outcome}) => {
             assert.equal(outcome.status, 'browsed');
             assert.match(outcome.headline, /^source .+: is empty: pick a \[vell\] database\.$/,
                          'the text every front end gives, and what to do');
             assert.equal(outcome.story, undefined, 'nothing was read or written to tell of');
         }},
        {name: 'replacing', replace: true, source: async () => readFile(join(REPLACE, 'codelist.inf')),
         given: async () => Object.fromEntries(await Promise.all(['pale.dat', 'jap.dat', 'us.dat'].map(
             async (name) => [name, await readFile(join(REPLACE, 'given', name))]))),
         check: ({outcome}) => {
             assert.equal(outcome.replacing, true);
             assert.deepEqual(outcome.regions.map((r) => [r.file, r.records, r.replaced, r.sectionsReplaced]),
                              [['pale.dat', 2, true, 1], ['jap.dat', 0, false, 0], ['us.dat', 1, true, 2]]);
         }},
    ];
    for (const c of cases) {
        test(c.name, async () => {
            const result = convert({source: await c.source(), given: c.given ? await c.given() : {},
                                    folders: c.folders, replace: c.replace});
            assert.deepEqual(departures(result.outcome, shape), []);
            c.check(result);
        });
    }

    test('a key the engine writes without documenting it is caught', () => {
        const {outcome} = convert({source: crlf('#G#SLUS-00001#', '"A', '1', '.end')});
        assert.deepEqual(departures({...outcome, extra: 1}, shape), ['outcome.extra: not documented']);
        assert.deepEqual(departures({...outcome, linesRead: '3'}, shape), ['outcome.linesRead: "3" is not a number']);
    });
});

// A region file of the user's folder that refuses the writable stream the
// run would append through stops the run before its first record: the
// engine words that outcome as it words its own failures.
describe('a region file refused before the run', () => {
    const refused = (replace, shownFolder = 'tisko') => JSON.parse(Module.ccall(
        'quendra_refused_outcome', 'string', ['string', 'string', 'string', 'number'],
        ['us.dat', 'held by "another" program', shownFolder, replace ? 1 : 0]));
    const untouched = {replaced: false, sectionsReplaced: 0, changedMeanwhile: false};
    const cases = [
        {name: 'appending', replace: false, regions: [{}, {}, {}], regionLine: '0 records appended',
         appendedBefore: 'no record appended before the failure'},
        {name: 'replacing', replace: true, regions: [untouched, untouched, untouched],
         regionLine: '0 records written, left as it was',
         appendedBefore: 'no region file replaced: all left as they were'},
    ];
    for (const c of cases) {
        test(c.name, () => {
            const outcome = refused(c.replace);
            assert.deepEqual(departures(outcome, shape), []);
            assert.deepEqual(outcome, {
                status: 'failed', replacing: c.replace,
                regions: ['pale.dat', 'jap.dat', 'us.dat'].map((file, i) => ({
                    file, records: 0, ...c.regions[i], line: `${file}: ${c.regionLine}`, added: '0 records added'})),
                cheatsKept: 0, cheatsDropped: 0, linesRead: 0, findings: [], findingsNotKept: 0, findingsTotal: 0,
                headline: 'Failed: cannot open us.dat', countLines: ['Cheats kept: 0, dropped: 0', 'Lines read: 0'],
                wholeList: 'all 0 findings, a line each',
                story: 'cannot open tisko/us.dat: held by "another" program',
                appendedBefore: c.appendedBefore,
            });
        });
    }

    test('without a folder\'s name the file is named alone', () => {
        assert.equal(refused(false, '').story, 'cannot open us.dat: held by "another" program');
    });
});

// The page commits a folder's region files after the engine has finished;
// the engine words the outcome again with what the commit did: each file's
// size there, the files not written, and, for a replacing run, a file
// another program changed meanwhile as not replaced.
describe('the outcome of a run into a folder', () => {
    const folderOutcome = (lines) => JSON.parse(Module.ccall(
        'quendra_folder_outcome', 'string', ['string', 'string'], ['Tisko', lines.join('\n')]));
    const cases = [
        {name: 'every file written', replace: false,
         lines: ['pale.dat\t58\tw\t', 'jap.dat\t-\tw\t', 'us.dat\t120\tw\t'],
         headline: 'Converted.', notWritten: [],
         regionLines: [/^pale\.dat: \d+ records? appended, now 58 bytes$/, /^jap\.dat: \d+ records? appended$/,
                       /^us\.dat: \d+ records? appended, now 120 bytes$/]},
        {name: 'a file refused, one changed meanwhile', replace: true,
         lines: ['pale.dat\t58\tn\tno room', 'jap.dat\t-\tw\t', 'us.dat\t7\tc\tanother program changed it'],
         headline: 'Converted, but not all written.',
         notWritten: ['Not written: pale.dat (no room); it keeps what it held before this run.',
                      'Not written: us.dat (another program changed it); it keeps what that program left in it.'],
         regionLines: [/^pale\.dat: \d+ records? written, /, /^jap\.dat: /,
                       /^us\.dat: not replaced, another program changed it meanwhile, now 7 bytes$/]},
    ];
    for (const c of cases) {
        test(c.name, async () => {
            convert({source: await readFile(EXAMPLE), replace: c.replace});
            const outcome = folderOutcome(c.lines);
            assert.deepEqual(departures(outcome, shape), []);
            assert.equal(outcome.headline, c.headline);
            assert.equal(outcome.folderNote, 'Appended in the folder "Tisko".');
            assert.deepEqual(outcome.notWritten, c.notWritten);
            outcome.regions.forEach((region, i) => assert.match(region.line, c.regionLines[i]));
            if (c.replace) assert.equal(outcome.regions[2].changedMeanwhile, true);
        });
    }
});
