// Starts the engine (quendra.js and its WebAssembly) and, beside it, the
// reading worker (read_ahead.js). Before anything touches the engine's file
// system, checks that it has every emscripten internal the file-system
// patches rely on (emscripten_check.js).
import createQuendra from './quendra.js';
import {checkEmscriptenInternals} from './emscripten_check.js';
import {startReadAhead} from './read_ahead.js';

// Resolves to {Module, readAhead} once both have started, prepare(Module)
// having run: the engine's Module, and the reading worker (null where there
// is none). With wrapImports, the engine is instantiated with the imports it
// returns in place of emscripten's own (run_profile.js counts the time spent
// in each).
export function startEngine({onCaption, prepare, wrapImports = null}) {
    const readAheadReady = startReadAhead();
    const settings = {onCaption, print: () => {}, printErr: () => {}};
    let instantiationFailed = new Promise(() => {});
    if (wrapImports !== null) {
        let fail;
        instantiationFailed = new Promise((resolve, reject) => (fail = reject));
        settings.instantiateWasm = (info, receiveInstance) => {
            WebAssembly.instantiateStreaming(fetch(new URL('quendra.wasm', import.meta.url), {credentials: 'same-origin'}), wrapImports(info))
                .then(({instance, module}) => receiveInstance(instance, module), fail);
            return {};
        };
    }
    const engine = createQuendra(settings).then((Module) => {
        checkEmscriptenInternals(Module.FS);
        prepare(Module);
        return Module;
    });
    return Promise.race([Promise.all([engine, readAheadReady]), instantiationFailed])
        .then(([Module, readAhead]) => ({Module, readAhead}));
}
