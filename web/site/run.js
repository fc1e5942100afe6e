// The runs: the worker that converts, each run handed to it with its files,
// the progress and caption while it works, and what it hands back shown
// (outcome_view.js) with its download links (downloads.js). Each run is an
// object of its own, made when Convert starts it; scripts that drive the
// page learn of it through the events below.
import {DownloadLinks} from './downloads.js';
import {folderWritable} from './folder_mode.js';
import {showFindings, showOutcome} from './outcome_view.js';
import {captions, element, focusResult, page, showSummary} from './page.js';

// Fired on window each time #form's data-runs grows (a run finished), for
// scripts that drive the page (its tests, the page bench). Its detail:
//   ms:      from the run's start to the worker's answer, in ms (null when
//            no run was under way: the engine failed to start)
//   outcome: the engine's outcome (web/quendra_web.h), null when the run broke off
//   memory:  the run's memory as the worker counted it, null when it broke off
//   profile: with index.html#profile, where the run's time went; null otherwise
//   error:   the message shown when the run broke off, null otherwise
export const RUN_FINISHED = 'quendra:run-finished';
// Fired on window once every download link of that run has its address;
// detail {blobMs}: the time spent making them, in ms.
export const LINKS_READY = 'quendra:links-ready';

// The given files that name a region file, by that name; other files are
// listed so that the page can say they were left out. Names that differ
// only in case name the same region file: the last one given is used and
// the others are listed as left out beside it.
function sortGivenFiles(files, regions) {
    const byName = new Map();
    const ignored = [];
    const sameRegion = [];
    for (const file of files) {
        const region = regions.find((r) => r.file === file.name.toLowerCase());
        if (!region) {
            ignored.push(file.name);
            continue;
        }
        if (byName.has(region.file)) sameRegion.push(byName.get(region.file));
        byName.set(region.file, file);
    }
    const replaced = sameRegion.map((file) => ({name: file.name, usedInstead: byName.get(file.name.toLowerCase()).name}));
    return {given: [...byName.entries()].map(([name, file]) => ({name, file})), ignored, replaced};
}

// Milliseconds since the epoch, comparable with the worker's.
function epochMs(ms) {
    return performance.timeOrigin + ms;
}

export class Runs {
    // profiling: the worker counts where each run's time goes (run_profile.js).
    constructor(profiling) {
        this.worker = new Worker(profiling ? 'worker.js#profile' : 'worker.js', {type: 'module'});
        this.worker.onmessage = ({data}) => this.take(data);
        this.running = false;
        // Convert waits for the engine, and for the service worker to have
        // fetched the site (a newer build found is taken before a run, not after it).
        this.engineReady = false;
        this.offlineSettled = false;
        // The region files as the engine names them ({file, id} for each, the
        // id being its download link's), known once the engine has started.
        this.regions = [];
        // The run under way, or null.
        this.current = null;
        // The source last picked and the number of its pick ({source, pick}), or null.
        this.picked = null;
        this.picks = 0;
        // The links of the result shown, revoked when the next run starts.
        this.shownLinks = new DownloadLinks();
    }

    setRunning(on) {
        this.running = on;
        page.convert.disabled = on || !this.engineReady || !this.offlineSettled;
        page.form.setAttribute('aria-busy', String(on));
    }

    // The service worker has fetched the site, or there is none.
    settleOffline() {
        this.offlineSettled = true;
        this.setRunning(this.running);
    }

    // A source was picked: before Convert is pressed the worker begins
    // reading it (read_ahead.js), may warm its engine up for it
    // (warm_up.js) and makes ready where the run's files go (inFolder: a
    // folder of the user's is to hold the region files).
    sourcePicked(source, inFolder) {
        this.picked = {source, pick: ++this.picks};
        this.worker.postMessage({type: 'picked', source, pick: this.picked.pick, inFolder});
    }

    // Starts a run of source: appending to the given files (a FileList), or
    // in folder when it is not null. replace: the run replaces records.
    async start({source, given, folder, replace}) {
        if (this.running) return;
        if (folder !== null) {
            this.setRunning(true);
            const allowed = await folderWritable(folder);
            this.setRunning(false);
            if (!allowed) return;
        }
        const sorted = folder ? {given: [], ignored: [], replaced: []} : sortGivenFiles(given, this.regions);
        this.shownLinks.revoke();
        showFindings({findings: []});
        page.progress.max = Math.max(source.size, 1);
        page.progress.value = 0;
        showSummary(element('p', `Converting ${source.name}…`));
        this.setRunning(true);
        this.current = {started: performance.now(), links: new DownloadLinks()};
        // The given files are re-read on every run: a run never starts from the previous result.
        const existing = sorted.given.map(({name, file}) => new File([file], name));
        // The given files left out are named beside the result.
        const leftOut = {ignored: sorted.ignored, replaced: sorted.replaced};
        // The worker begins reading a source once it is picked; the same File, so the same pick.
        const pick = this.picked !== null && this.picked.source === source ? this.picked.pick : null;
        this.worker.postMessage({source, pick, existing, leftOut, folder, replace});
    }

    take(data) {
        switch (data.type) {
            case 'ready':
                this.regions = data.regionFiles.map((file) => ({file, id: `download-${file.replace(/\.dat$/, '')}`}));
                this.engineReady = true;
                this.setRunning(this.running);
                break;
            case 'caption':
                page.description.textContent = data.text;
                break;
            case 'progress':
                page.progress.value = data.bytes;
                break;
            case 'done':
                this.finish(data);
                break;
            case 'error':
                this.breakOff(data.message);
                break;
        }
    }

    finish(data) {
        const received = performance.now();
        const run = this.current;
        this.current = null;
        this.setRunning(false);
        const ms = performance.now() - run.started;
        page.description.textContent = captions.description;
        showOutcome(data, run.links, this.regions);
        this.shownLinks = run.links;
        const profile = data.profile ? {worker: data.profile, pageStart: epochMs(run.started),
                                        doneReceived: epochMs(received), shown: epochMs(performance.now())} : null;
        if (data.outcome.status !== 'browsed') focusResult();
        this.count({ms, outcome: data.outcome, memory: data.memory, profile, error: null});
        run.links.giveInTurn().then(() => {
            window.dispatchEvent(new CustomEvent(LINKS_READY, {detail: {blobMs: run.links.blobMs}}));
        });
    }

    // The run broke off, or the engine did not start.
    breakOff(message) {
        const run = this.current;
        this.current = null;
        this.setRunning(false);
        page.description.textContent = captions.description;
        showSummary(element('p', `Failed: ${message}`, 'failure'));
        focusResult();
        this.count({ms: run ? performance.now() - run.started : null, outcome: null, memory: null, profile: null,
                    error: message});
    }

    // Scripts driving the page wait for this count to grow, or for the event.
    count(detail) {
        page.form.dataset.runs = String(Number(page.form.dataset.runs || 0) + 1);
        window.dispatchEvent(new CustomEvent(RUN_FINISHED, {detail}));
    }
}
