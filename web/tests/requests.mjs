// What the page may ask of the network once it has loaded: the user's data
// never leaves the machine, so every request is a GET with no body, to the
// page's own origin, for one of the site's own files. The browser may ask
// for some of them on its own at any time, during a run too (the service
// worker's check of sw.js for a newer build, about a second after the
// page's last request on a visit it serves). Addresses the page makes
// itself (blob:, data:) never leave the browser.
import assert from 'node:assert/strict';
import {readdir} from 'node:fs/promises';

// The paths a request for one of the site's files may have.
export async function siteFilePaths(site) {
    return new Set(['/', ...(await readdir(site)).map((name) => `/${name}`)]);
}

function local(url) {
    return url.startsWith('blob:') || url.startsWith('data:');
}

// Records every request the browser context makes (pages, their workers,
// the service worker) until stop() is called.
export function recordRequests(context) {
    const seen = [];
    const listener = (request) => {
        if (!local(request.url())) seen.push({method: request.method(), url: request.url(), body: request.postDataBuffer()});
    };
    context.on('request', listener);
    return {seen, stop: () => context.off('request', listener)};
}

// seen: requests recorded in the browser; served: the server's log entries
// of the same time.
export function assertOnlySiteFiles({seen = [], served = []}, origin, paths) {
    for (const {method, url, body} of seen) {
        const address = new URL(url);
        assert.equal(method, 'GET', `${method} ${url}`);
        assert.equal(body, null, `a request with a body: ${method} ${url}`);
        assert.equal(address.origin, origin, `a request to another site: ${url}`);
        assert.ok(paths.has(address.pathname), `not one of the site's files: ${url}`);
    }
    for (const {method, url, bodyBytes} of served) {
        assert.equal(method, 'GET', `served ${method} ${url}`);
        assert.equal(bodyBytes, 0, `served a request with a body: ${method} ${url}`);
        assert.ok(paths.has(new URL(url, origin).pathname), `served what is not one of the site's files: ${url}`);
    }
}
