// A run's outcome on the page: the summary (converted or failed, with the
// whole story), the records per region file, the notes on the folder and on
// given files left out, and the list of what the run left out of the
// region files (#findings).
import {offerDownloads, sizeText} from './downloads.js';
import {element, page, showSummary} from './page.js';

// The records per region file (in a folder, also each file's size there
// now) and the counts, as the engine worded them.
function summaryOfCounts(outcome) {
    const list = element('ul', undefined, 'counts');
    list.append(...outcome.regions.map((region) => element('li', region.line)),
                ...outcome.countLines.map((line) => element('li', line)));
    return list;
}

// Where the run appended, and each file of the folder it could not write:
// left as it was before the run, or as another program left it.
function folderNotes(outcome) {
    if (outcome.folderNote === undefined) return [];
    return [element('p', outcome.folderNote, 'note'),
            ...outcome.notWritten.map((line) => element('p', line, 'failure'))];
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
    const items = findings.map(([, , shown]) => () => element('li', shown));
    if (outcome.moreFindings !== undefined) items.push(() => element('li', outcome.moreFindings));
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
                     element('span', ` ${sizeText(wholeList)}: ${outcome.wholeList}`, 'size'));
        page.findings.replaceChildren(heading, whole, list);
    }
    listFrom(0, FINDINGS_AT_ONCE);
}

// The outcome the worker handed back ({outcome, files, findings, leftOut:
// the notes on the given files the run left out}), with a download link
// per file made by links: the region files' first, so that their
// addresses are given first. regions: the region files with their links' ids.
export function showOutcome({outcome, files, findings, leftOut = []}, links, regions) {
    const leftOutNotes = leftOut.map((note) => element('p', note, 'note'));
    if (outcome.status === 'browsed') {
        showFindings(outcome, findings || null, links);
        showSummary(element('p', outcome.headline, 'failure'));
        page.progress.value = 0;
        page.source.focus();
        return;
    }
    offerDownloads(links, files, outcome, regions);
    showFindings(outcome, findings || null, links);
    if (outcome.status === 'failed') {
        // The bar stays where the reading stopped.
        showSummary(element('p', outcome.headline, 'failure'), element('p', outcome.story, 'story'),
                    element('p', outcome.appendedBefore, 'story'),
                    summaryOfCounts(outcome), ...folderNotes(outcome), ...leftOutNotes);
    } else {
        page.progress.value = page.progress.max;
        showSummary(element('p', outcome.headline), summaryOfCounts(outcome), ...folderNotes(outcome), ...leftOutNotes);
    }
}
