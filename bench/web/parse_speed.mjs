// The engine's parse alone, natively and as WebAssembly under Node
// (parse_speed.cpp built twice), over one source held in memory: the share
// of the page's time that is the engine's own code, set against the same
// code on the machine. The two alternate, a process at a time; the first
// conversion of each process warms it up (WebAssembly is compiled again,
// optimised, once its code is hot) and is not counted. Where taskset is
// there, each round pins both to one core, the rounds taking the cores in
// turn: the cores of a virtual machine can differ by half (on the
// project's machines one parsed the source in 170 ms, the other in 118).
//
//   node bench/web/parse_speed.mjs NATIVE WASM_JS SOURCE
import {spawnSync} from 'node:child_process';
import {availableParallelism} from 'node:os';

const CORES = availableParallelism();
const PIN = spawnSync('taskset', ['-c', '0', 'true']).status === 0;
const ROUNDS = PIN ? 2 * CORES : 4;
const RUNS_PER_PROCESS = 4;  // the first of them not counted

const [nativeProgram, wasmScript, source] = process.argv.slice(2);
if (!source) {
    console.error('usage: node bench/web/parse_speed.mjs NATIVE WASM_JS SOURCE');
    process.exit(2);
}

function timesOf(round, command, args) {
    const line = [command, ...args, source, String(RUNS_PER_PROCESS)];
    const pinned = PIN ? ['taskset', '-c', String(round % CORES), ...line] : line;
    const result = spawnSync(pinned[0], pinned.slice(1), {encoding: 'utf8'});
    if (result.status !== 0) throw new Error(`${command} ${args.join(' ')}: ${result.stderr || result.error}`);
    const runs = result.stdout.trim().split('\n').map((line) => line.split(' '));
    return {times: runs.slice(1).map(([ms]) => Number(ms)), bytes: runs[0][1]};
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const spread = (times) => [Math.min(...times), median(times), Math.max(...times)].map((ms) => ms.toFixed(0)).join(' / ');

const native = [];
const wasm = [];
for (let round = 0; round < ROUNDS; round++) {
    const nativeRound = timesOf(round, nativeProgram, []);
    const wasmRound = timesOf(round, process.execPath, [wasmScript]);
    if (nativeRound.bytes !== wasmRound.bytes) {
        throw new Error(`the records differ in size: ${nativeRound.bytes} bytes natively, ${wasmRound.bytes} as WebAssembly`);
    }
    native.push(...nativeRound.times);
    wasm.push(...wasmRound.times);
}
console.log(`the engine's parse alone (source in memory, records discarded; ${native.length} runs each` +
            `${PIN ? `, both pinned to each of the ${CORES} cores in turn` : ''},` +
            ` min / median / max): native ${spread(native)} ms, WebAssembly under Node ${spread(wasm)} ms,` +
            ` ${(median(wasm) / median(native)).toFixed(2)}x native`);
