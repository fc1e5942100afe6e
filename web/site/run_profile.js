// Where a run's time goes, for the page bench: asked for by opening the
// page as index.html#profile, which starts the worker as worker.js#profile.
// Every function the engine imports from JavaScript is then wrapped so that
// the time spent in it is counted by kind (reading the source, writing the
// region files, other file calls, ...); the engine's own work is the rest
// of its run. A plain visit wraps nothing and counts nothing.
//
// The wrappers cost time of their own: a wrapped call that does nothing is
// timed once at start-up, and its cost times the number of calls is taken
// back out of each kind and of the engine's own time.
// The kind of each import, by the name emscripten gives its JavaScript
// function; an import not named here counts as a file call when it is a
// system call, as "other" otherwise.
const PROFILE_KIND_OF_IMPORT = {
    _fd_read: 'read',
    _fd_write: 'write',
    _fd_close: 'fileCalls',
    _fd_pread: 'fileCalls',
    _emscripten_memcpy_big: 'bigCopies',
    quendra_show_caption: 'progress',
    _clock_gettime: 'progress',
    _emscripten_resize_heap: 'memoryGrowth',
};

function profileKindOf(name) {
    return PROFILE_KIND_OF_IMPORT[name] || (name.startsWith('___syscall_') ? 'fileCalls' : 'other');
}

function profileNow() {
    return performance.timeOrigin + performance.now();
}

export class RunProfile {
    static requested() {
        return self.location.hash === '#profile';
    }

    constructor() {
        this.ms = {};
        this.calls = {};
        this.stamps = {};
        this.costs = null;
    }

    // The engine's imports (emscripten's info argument to instantiateWasm),
    // each wrapped to count its time under its kind.
    wrapImports(info) {
        const wrapped = {};
        for (const [module, imports] of Object.entries(info)) {
            wrapped[module] = {};
            for (const [key, value] of Object.entries(imports)) {
                wrapped[module][key] = typeof value === 'function' ? this.wrap(value, profileKindOf(value.name)) : value;
            }
        }
        this.costs = this.measureWrapperCost();
        return wrapped;
    }

    wrap(fn, kind) {
        const profile = this;
        profile.ms[kind] = profile.ms[kind] || 0;
        profile.calls[kind] = profile.calls[kind] || 0;
        return function () {
            const start = performance.now();
            try {
                return fn.apply(this, arguments);
            } finally {
                profile.ms[kind] += performance.now() - start;
                profile.calls[kind]++;
            }
        };
    }

    // The time a wrapped call that does nothing takes, per call: counted
    // inside the wrapper (inside), and in all (whole).
    measureWrapperCost() {
        const probe = new RunProfile();
        const nothing = probe.wrap(() => 0, 'probe');
        const calls = 200000;
        for (let i = 0; i < 1000; i++) nothing();  // warm up
        probe.ms.probe = 0;
        const start = performance.now();
        for (let i = 0; i < calls; i++) nothing();
        const whole = (performance.now() - start) / calls;
        return {inside: probe.ms.probe / calls, whole};
    }

    // A run begins: the counts start from zero.
    beginRun() {
        for (const kind of Object.keys(this.ms)) {
            this.ms[kind] = 0;
            this.calls[kind] = 0;
        }
        this.stamps = {};
    }

    stamp(name) {
        this.stamps[name] = profileNow();
    }

    // The run's figures: the stamps (ms since the epoch, comparable with
    // the page's), and per kind the time spent in the engine's calls to
    // JavaScript with the wrappers' cost taken out, the calls, and the
    // engine's own time.
    report() {
        const {inside, whole} = this.costs;
        const parts = {};
        let allCalls = 0;
        let inCalls = 0;
        for (const kind of Object.keys(this.ms)) {
            allCalls += this.calls[kind];
            inCalls += this.ms[kind];
            parts[kind] = {ms: Math.max(0, this.ms[kind] - this.calls[kind] * inside), calls: this.calls[kind]};
        }
        const engineMs = this.stamps.engineEnd - this.stamps.engineStart;
        const own = engineMs - inCalls - allCalls * (whole - inside);
        return {stamps: this.stamps, parts, engineOwnMs: Math.max(0, own), wrapperMs: allCalls * whole, calls: allCalls};
    }
}
