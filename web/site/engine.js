// Starts the engine (quendra.js and its WebAssembly) and, beside it, the
// reading worker (read_ahead.js). Before anything touches the engine's file
// system, checks that it has every emscripten internal the file-system
// patches rely on (emscripten_check.js).
'use strict';

// Resolves to the engine's Module once both have started, prepare(Module)
// having run.
function startEngine({onCaption, prepare}) {
    const readAheadReady = startReadAhead();
    const engine = createQuendra({
        onCaption,
        print: () => {},
        printErr: () => {},
    }).then((Module) => {
        checkEmscriptenInternals(Module.FS);
        prepare(Module);
        return Module;
    });
    return Promise.all([engine, readAheadReady]).then(([Module]) => Module);
}
