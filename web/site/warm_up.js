// Warms the engine up before a large run. V8 first runs WebAssembly in its
// baseline code and compiles a function with its optimising compiler only
// once the function has done a good deal of work, in the background; a run
// takes the faster code at the next call. A page's first run of a large
// source spent its first few hundred milliseconds that way. Once a large
// source is picked, the worker converts a made-up source a batch at a
// time into a folder of its own in memory, so that the user's run finds
// the engine's busy functions compiled (100 MiB source, first run of a
// page, median of five: 0.673 s cold, 0.588 s warmed). A run asked for
// ends it before its next batch; so does a run that has happened, which
// warmed the engine itself.
const WARM_UP_FROM_BYTES = 8 * 1024 * 1024;
// 20 batches of 1,000 games, 120 KB each: 0.2-0.4 s in all on a 2-core
// machine. Functions run once a record or once a finding (a region file's
// write, a dropped cheat's note) become hot only after thousands of
// calls, so the games are short and many cheats are dropped: with 250
// games of 8 cheats a batch and one cheat in a hundred dropped, 15 of the
// engine's functions were still compiled during the user's run.
const WARM_UP_BATCHES = 20;
const GAMES_PER_BATCH = 1000;
const CHEATS_PER_GAME = 2;
const CODES_PER_CHEAT = 2;
// Of every DROPPED_EVERY cheats, the first holds a "?" in its title and
// the one half-way along holds a "?" in a code.
const DROPPED_EVERY = 10;
const WARM_UP_DIR = '/warm-up';
const WARM_UP_FINDINGS = `${WARM_UP_DIR}/findings.txt`;
// The serials' third and fourth characters pick the region file: one of
// each in turn, so that every region file is written.
const SERIAL_PREFIXES = ['SLES', 'SLPS', 'SLUS'];

// A made-up source of games, CR LF lines as a [vell] database has them:
// each game ending with ".end", now and then a comment, an empty line or
// an indented code, and in every ten cheats one holding a "?" in its
// title and one in a code, which the run drops and lists in its findings,
// so that the engine's paths for those are warmed up too. The same text
// each time.
export function warmUpSource() {
    let seed = 1;
    const hex = (digits) => {
        let text = '';
        for (let i = 0; i < digits; i++) {
            seed = (seed * 1103515245 + 12345) % 2147483648;
            text += '0123456789ABCDEF'[seed % 16];
        }
        return text;
    };
    const lines = [];
    for (let game = 0; game < GAMES_PER_BATCH; game++) {
        lines.push(`#Warm-up Game ${game}#${SERIAL_PREFIXES[game % SERIAL_PREFIXES.length]}-${10000 + game}#`);
        if (game % 20 === 0) lines.push('; a comment line');
        for (let cheat = 0; cheat < CHEATS_PER_GAME; cheat++) {
            const number = game * CHEATS_PER_GAME + cheat;
            lines.push(`"Cheat ${cheat}${number % DROPPED_EVERY === 0 ? ' (Level ?)' : ''}`);
            for (let code = 0; code < CODES_PER_CHEAT; code++) {
                const indent = (number + code) % 100 === 7 ? '  ' : '';
                const value = number % DROPPED_EVERY === DROPPED_EVERY / 2 && code === 1 ? '00??' : hex(4);
                lines.push(`${indent}${hex(8)} ${value}`);
            }
        }
        lines.push('.end');
        if (game % 3 === 0) lines.push('');
    }
    return `${lines.join('\r\n')}\r\n`;
}

// One batch: the made-up source converted into a folder of its own, its
// findings written as a run's are, then both removed. Returns the engine's
// outcome.
export function convertWarmUpBatch(Module) {
    const FS = Module.FS;
    const source = `${WARM_UP_DIR}/source.inf`;
    const output = `${WARM_UP_DIR}/out`;
    if (!FS.analyzePath(WARM_UP_DIR).exists) {
        FS.mkdir(WARM_UP_DIR);
        FS.mkdir(output);
        FS.writeFile(source, warmUpSource());
    }
    const outcome = JSON.parse(Module.ccall('quendra_convert', 'string',
        ['string', 'string', 'string', 'string', 'string', 'number'],
        [source, 'warm-up.inf', output, '', WARM_UP_FINDINGS, 0]));
    for (const name of FS.readdir(output)) {
        if (name !== '.' && name !== '..') FS.unlink(`${output}/${name}`);
    }
    if (FS.analyzePath(WARM_UP_FINDINGS).exists) FS.unlink(WARM_UP_FINDINGS);
    return outcome;
}

function removeWarmUpFolder(FS) {
    if (!FS.analyzePath(WARM_UP_DIR).exists) return;
    FS.unlink(`${WARM_UP_DIR}/source.inf`);
    if (FS.analyzePath(WARM_UP_FINDINGS).exists) FS.unlink(WARM_UP_FINDINGS);
    FS.rmdir(`${WARM_UP_DIR}/out`);
    FS.rmdir(WARM_UP_DIR);
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

// One worker's warm-up: at most once, and never after a run was asked for.
export class EngineWarmUp {
    constructor() {
        this.started = false;
        this.runAsked = false;
        // True only while a batch converts: the engine's captions then are the warm-up's own.
        this.converting = false;
    }

    // Called as a run is asked for: no batch starts after this.
    end() {
        this.runAsked = true;
    }

    // Warms Module up for a source of sourceBytes, between tasks, so that a
    // run asked for meanwhile waits one batch at most. Resolves to false
    // when the engine broke off (it is then no longer to be used).
    async start(Module, sourceBytes) {
        if (this.started || this.runAsked || sourceBytes < WARM_UP_FROM_BYTES) return true;
        this.started = true;
        try {
            for (let batch = 0; batch < WARM_UP_BATCHES; batch++) {
                if (this.runAsked) break;
                this.converting = true;
                try {
                    convertWarmUpBatch(Module);
                } finally {
                    this.converting = false;
                }
                await nextTask();
            }
        } catch (error) {
            return false;
        } finally {
            try {
                removeWarmUpFolder(Module.FS);
            } catch (error) {
                // Nothing of a run is in it.
            }
        }
        return true;
    }
}
