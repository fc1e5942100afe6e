// Starts the engine (quendra.js and its WebAssembly) and, beside it, the
// reading worker (read_ahead.js). Before anything touches the engine's file
// system, checks that it has every emscripten internal the file-system
// patches rely on (emscripten_check.js).
'use strict';

// The engine's memory from offset on, as unsigned bytes. Emscripten hands
// the file system's read and write calls its memory as signed bytes
// (HEAP8); V8 copies between arrays of different kinds element by element,
// between two Uint8Arrays with one move (several times faster).
function engineBytes(buffer, offset, length) {
    return new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length);
}

// Resolves to the engine's Module once both have started, prepare(Module)
// having run. With wrapImports, the engine is instantiated with the imports
// it returns in place of emscripten's own (run_profile.js counts the time
// spent in each).
function startEngine({onCaption, prepare, wrapImports = null}) {
    const readAheadReady = startReadAhead();
    const settings = {onCaption, print: () => {}, printErr: () => {}};
    let instantiationFailed = new Promise(() => {});
    if (wrapImports !== null) {
        let fail;
        instantiationFailed = new Promise((resolve, reject) => (fail = reject));
        settings.instantiateWasm = (info, receiveInstance) => {
            WebAssembly.instantiateStreaming(fetch('quendra.wasm', {credentials: 'same-origin'}), wrapImports(info))
                .then(({instance, module}) => receiveInstance(instance, module), fail);
            return {};
        };
    }
    const engine = createQuendra(settings).then((Module) => {
        checkEmscriptenInternals(Module.FS);
        prepare(Module);
        return Module;
    });
    return Promise.race([Promise.all([engine, readAheadReady]), instantiationFailed]).then(([Module]) => Module);
}
