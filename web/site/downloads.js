// The download links of a result: one per region file that holds records,
// and the whole list of findings. Each link's file arrives as a File on
// disk (the worker's own folder, or the chosen folder), read when the link
// is followed, or where the worker kept it in memory as a list of pieces
// (arrays, and a File of what went to disk before a write failed). A Blob
// of arrays copies them into the browser's storage (0.3 s for 73 MiB
// here), so the addresses are given just after the run is counted as
// finished, one file per task: the timed run does not wait for them. Until
// then a plain click gives the link's address at once, before the browser
// follows the link. Once given, the link's address is the file itself,
// whichever way the link is followed.
import {element, page, plural} from './page.js';

// The links of one result and their addresses, which the next run revokes.
export class DownloadLinks {
    constructor() {
        this.toGive = [];
        this.urls = [];
        // The time spent making the addresses (the Blobs), in ms.
        this.blobMs = 0;
    }

    // A link that downloads the bytes of file (a File, or pieces kept in
    // memory) as name; its address is given in turn (giveInTurn).
    link(name, id, {pieces, file}) {
        const link = element('a', `Download ${name}`);
        link.id = id;
        link.href = `#${id}`;
        link.download = name;
        let waiting = file || pieces;
        const giveAddress = () => {
            // A new run may have taken the link away before its turn came.
            if (!waiting || !link.isConnected) return;
            const start = performance.now();
            const url = URL.createObjectURL(file || new Blob(waiting, {type: 'application/octet-stream'}));
            this.blobMs += performance.now() - start;
            waiting = null;  // the Blob holds the bytes now
            this.urls.push(url);
            link.href = url;
            link.dataset.ready = 'true';
        };
        link.addEventListener('click', giveAddress);
        this.toGive.push(giveAddress);
        return link;
    }

    // Gives the links their addresses, one per task, each task queued after
    // the previous one ran: the page's other tasks get their turn between
    // files. Resolves once every link has its address.
    giveInTurn() {
        return new Promise((resolve) => {
            const giveFrom = (index) => {
                if (index === this.toGive.length) {
                    resolve();
                    return;
                }
                setTimeout(() => {
                    this.toGive[index]();
                    giveFrom(index + 1);
                });
            };
            giveFrom(0);
        });
    }

    // A new run begins: the addresses given are let go, and the links with them.
    revoke() {
        for (const url of this.urls) URL.revokeObjectURL(url);
        this.urls = [];
        page.downloads.replaceChildren();
    }
}

// The size of a file to download: a File, or pieces kept in memory.
export function sizeText({pieces, file}) {
    const size = file ? file.size : pieces.reduce((sum, piece) => sum + (piece instanceof Blob ? piece.size : piece.length), 0);
    return plural(size, 'byte', 'bytes');
}

// A line per region file the run left holding bytes: its link, its size and
// the records the run added to it. regions: the region files with their
// links' ids.
export function offerDownloads(links, files, outcome, regions) {
    for (const {name, pieces, file} of files) {
        const region = regions.find((r) => r.file === name);
        const {added} = outcome.regions.find((r) => r.file === name);
        const item = element('li');
        item.append(links.link(name, region.id, {pieces, file}),
                    element('span', ` ${sizeText({pieces, file})}, ${added}`, 'size'));
        page.downloads.append(item);
    }
}
