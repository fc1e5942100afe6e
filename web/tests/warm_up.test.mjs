// The made-up source the page's worker warms its engine up with
// (web/site/warm_up.js), converted by the built engine in Node: a warm-up
// batch must go through the engine's whole run, every region file written
// and no cheat dropped (a source the engine refuses or drops warms
// nothing up), and it leaves no file behind for a run to find.
import assert from 'node:assert/strict';
import {before, test} from 'node:test';

import {startBuiltEngine} from './built_engine.mjs';
import {convertWarmUpBatch, warmUpSource} from '../site/warm_up.js';

let Module;

before(async () => {
    Module = await startBuiltEngine();
});

test('a warm-up batch converts every game into the region files', () => {
    const source = warmUpSource();
    const games = (source.match(/^#/gm) || []).length;
    const questionCheats = source.split(/^"/m).slice(1).filter((cheat) => cheat.split(/^#/m)[0].includes('?')).length;
    assert.ok(questionCheats > 0);
    for (let batch = 0; batch < 2; batch++) {
        const outcome = convertWarmUpBatch(Module);
        assert.equal(outcome.status, 'converted');
        assert.equal(outcome.cheatsDropped, questionCheats);
        assert.equal(outcome.findingsTotal, questionCheats);
        for (const region of outcome.regions) assert.ok(region.records > 0, `${region.file}: no records`);
        // Each batch begins with empty region files: its records are its own.
        assert.equal(outcome.regions.reduce((sum, region) => sum + region.records, 0), games);
        assert.deepEqual(Module.FS.readdir('/warm-up/out').filter((name) => !name.startsWith('.')), []);
        assert.equal(Module.FS.analyzePath('/warm-up/findings.txt').exists, false);
    }
});

test('the made-up source is the same each time, in CR LF lines', () => {
    const source = warmUpSource();
    assert.equal(source, warmUpSource());
    assert.equal(source.split('\r\n').length - 1, source.split('\n').length - 1);
    assert.ok(source.endsWith('\r\n'));
});
