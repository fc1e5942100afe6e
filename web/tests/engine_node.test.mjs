// The engine's byte search tests (tests/conversion/byte_search_test.cpp)
// compiled as the page's engine is, WebAssembly with SIMD, and run under
// Node: the page's vector search of line ends, "?" and line feeds is tested
// case by case here. make web-test builds them (build-web/node-tests).
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {existsSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const TESTS = process.env.QUENDRA_ENGINE_NODE_TESTS || join(ROOT, 'build-web/node-tests/quendra_engine_node_tests.js');

test('the byte search tests pass in WebAssembly, the SIMD search among them', () => {
    assert.ok(existsSync(TESTS), `${TESTS} is missing: make web-test builds it`);
    const listed = spawnSync(process.execPath, [TESTS, '--gtest_list_tests'], {encoding: 'utf8'});
    assert.match(listed.stdout, /wasm_simd/, 'the engine was built without WebAssembly SIMD');
    const run = spawnSync(process.execPath, [TESTS], {encoding: 'utf8'});
    assert.equal(run.status, 0, `${run.stdout}\n${run.stderr}`);
});
