// A small static web server for the built site, bound to 127.0.0.1.
// `node web/serve.mjs DIR [PORT]` serves DIR until interrupted; the tests
// import startStaticServer and count the requests it answers.
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import {extname, join, normalize, sep} from 'node:path';
import {pathToFileURL} from 'node:url';

const CONTENT_TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
    '.gif': 'image/gif',
    '.png': 'image/png',
    '.ico': 'image/x-icon',
    '.webmanifest': 'application/manifest+json',
};

// The file under root that a request path names, or null for one that leaves root.
function fileFor(root, urlPath) {
    const path = decodeURIComponent(urlPath.split('?')[0]);
    const relative = normalize(path === '/' ? '/index.html' : path);
    if (relative.split(sep).includes('..')) return null;
    return join(root, relative);
}

// Cross-origin isolation lets the page share memory between its workers
// (the source is then read ahead on a thread of its own); the page works
// without it too, as from any static server.
const ISOLATION_HEADERS = {
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Cross-Origin-Embedder-Policy': 'require-corp',
};

// requests: the path of every request answered, in order; log: each as
// {method, url, bodyBytes}, the bytes of its body counted as they arrive.
export function startStaticServer(root, port = 0, {isolated = true} = {}) {
    const requests = [];
    const log = [];
    const server = createServer(async (request, response) => {
        requests.push(request.url);
        const entry = {method: request.method, url: request.url, bodyBytes: 0};
        log.push(entry);
        request.on('data', (chunk) => (entry.bodyBytes += chunk.length));
        const file = fileFor(root, request.url);
        try {
            if (!file) throw new Error('outside the site');
            const body = await readFile(file);
            response.writeHead(200, {
                'Content-Type': CONTENT_TYPES[extname(file)] || 'application/octet-stream',
                'Cache-Control': 'no-cache',
                ...(isolated ? ISOLATION_HEADERS : {}),
            });
            response.end(body);
        } catch {
            response.writeHead(404, {'Content-Type': 'text/plain'});
            response.end('not found\n');
        }
    });
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', () => {
            resolve({
                url: `http://127.0.0.1:${server.address().port}/`,
                requests,
                log,
                close: () => new Promise((done) => server.close(done)),
            });
        });
    });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
    const [root = 'build-web/site', port = '8080'] = process.argv.slice(2);
    const {url} = await startStaticServer(root, Number(port));
    console.log(`Serving ${root} at ${url} (Ctrl+C stops it)`);
}
