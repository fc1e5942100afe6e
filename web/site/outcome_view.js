// A run's outcome on the page: the summary (converted or failed, with the
// whole story), the records per region file, the notes on the folder and on
// given files left out, and the list of what the run left out of the
// region files (#findings).
import {offerDownloads, sizeText} from './downloads.js';
import {element, page, plural, showSummary} from './page.js';

// What the run did to one region file: records appended, or written in
// place of the sections of the same name (a replacing run).
function regionLine(region) {
    const records = plural(region.records, 'record', 'records');
    if (region.replaced === undefined) return `${region.file}: ${records} appended`;
    if (region.changedMeanwhile) return `${region.file}: not replaced, another program changed it meanwhile`;
    if (!region.replaced) return `${region.file}: ${records} written, left as it was`;
    return `${region.file}: ${records} written, ${plural(region.sectionsReplaced, 'section', 'sections')} replaced`;
}

// The records per region file; in a folder, also each file's size there now.
function summaryOfCounts(outcome, files, folder) {
    const list = element('ul', undefined, 'counts');
    for (const region of outcome.regions) {
        const inFolder = folder && files.find((file) => file.name === region.file);
        list.append(element('li', inFolder ? `${regionLine(region)}, now ${plural(inFolder.file.size, 'byte', 'bytes')}`
            : regionLine(region)));
    }
    list.append(element('li', `Cheats kept: ${outcome.cheatsKept}, dropped: ${outcome.cheatsDropped}`));
    list.append(element('li', `Lines read: ${outcome.linesRead}`));
    return list;
}

// The given files the run left out: those that name no region file, and
// those another given file with the same name in other case stood in for.
function leftOutNotes({ignored, replaced}, regions) {
    const notes = replaced.map(({name, usedInstead}) =>
        element('p', `Left out (${usedInstead} used as ${usedInstead.toLowerCase()}): ${name}`, 'note'));
    if (ignored.length > 0) {
        const names = regions.map((region) => region.file);
        const these = `${names.slice(0, -1).join(', ')} or ${names[names.length - 1]}`;
        notes.unshift(element('p', `Left out (not ${these}): ${ignored.join(', ')}`, 'note'));
    }
    return notes;
}

// Where the run appended, and each file of the folder it could not write:
// left as it was before the run, or as another program left it.
function folderNotes(folder) {
    if (!folder) return [];
    return [element('p', `Appended in the folder "${folder.name}".`, 'note'),
            ...folder.failures.map(({name, message, changedMeanwhile}) => element('p',
                `Not written: ${name} (${message}); it keeps ${changedMeanwhile ? 'what that program left in it'
                    : 'what it held before this run'}.`, 'failure'))];
}

// What the run left out of the region files, with the source line of each:
// the first thousand, then how many more, and a link to the whole list as
// a text file (the engine wrote it as it went; links makes the link). A
// thousand list items take the browser a tenth of a second and more to lay
// out, which the result need not wait for: the first ones are listed with
// it and the rest in the tasks after, #findings being aria-busy until the
// list is whole. A listing stops once a newer one has taken its place.
const FINDINGS_AT_ONCE = 100;
const FINDINGS_PER_TASK = 300;

export function showFindings(outcome, wholeList = null, links = null) {
    const findings = outcome.findings || [];
    page.findings.hidden = findings.length === 0;
    if (findings.length === 0) {
        page.findings.replaceChildren();
        page.findings.removeAttribute('aria-busy');
        return;
    }
    const list = element('ul');
    const items = findings.map(([line, text]) => () => element('li', line > 0 ? `Line ${line}: ${text}` : text));
    if (outcome.findingsNotKept > 0) {
        items.push(() => element('li', `and ${outcome.findingsNotKept} more (all of them in the list to download)`));
    }
    const listFrom = (from, count) => {
        if (!list.isConnected) return;
        list.append(...items.slice(from, from + count).map((item) => item()));
        const done = from + count >= items.length;
        page.findings.setAttribute('aria-busy', String(!done));
        if (!done) setTimeout(() => listFrom(from + count, FINDINGS_PER_TASK));
    };
    const heading = element('h3', 'Left out of the region files');
    if (wholeList === null) {
        page.findings.replaceChildren(heading, list);
    } else {
        const whole = element('p', undefined, 'whole-list');
        whole.append(links.link(wholeList.name, 'download-findings', wholeList),
                     element('span', ` ${sizeText(wholeList)}: all ${plural(outcome.findingsTotal, 'finding', 'findings')}, a line each`,
                             'size'));
        page.findings.replaceChildren(heading, whole, list);
    }
    listFrom(0, FINDINGS_AT_ONCE);
}

// The outcome the worker handed back ({outcome, files, findings, folder})
// for run (the given files it left out), with a download link per file
// made by links: the region files' first, so that their addresses are
// given first. regions: the region files with their links' ids.
export function showOutcome({outcome, files, findings, folder}, run, links, regions) {
    if (outcome.status === 'browsed') {
        showFindings(outcome, findings || null, links);
        showSummary(element('p', `${outcome.caption}: pick a [vell] database.`, 'failure'));
        page.progress.value = 0;
        page.source.focus();
        return;
    }
    offerDownloads(links, files, outcome, regions);
    showFindings(outcome, findings || null, links);
    if (outcome.status === 'failed') {
        // The bar stays where the reading stopped.
        showSummary(element('p', outcome.caption, 'failure'), element('p', outcome.story, 'story'),
                    element('p', outcome.appendedBefore, 'story'),
                    summaryOfCounts(outcome, files, folder), ...folderNotes(folder), ...leftOutNotes(run, regions));
    } else {
        page.progress.value = page.progress.max;
        const converted = folder && folder.failures.length > 0 ? 'Converted, but not all written.' : 'Converted.';
        showSummary(element('p', converted), summaryOfCounts(outcome, files, folder), ...folderNotes(folder),
                    ...leftOutNotes(run, regions));
    }
}
