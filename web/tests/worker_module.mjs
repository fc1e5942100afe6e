// A site worker's script (a module) run in Node as in its worker: each start
// evaluates a fresh instance of it (an address with a query of its own),
// with postMessage collecting what it posts and the onmessage it sets handed
// back. The worker scope is Node's global one, so one started worker at a
// time: a later start takes over postMessage.
import {pathToFileURL} from 'node:url';

let started = 0;

export async function startWorkerModule(path) {
    const posted = [];
    globalThis.postMessage = (message) => posted.push(message);
    globalThis.onmessage = null;
    await import(`${pathToFileURL(path).href}?instance=${++started}`);
    const onmessage = globalThis.onmessage;
    if (typeof onmessage !== 'function') throw new Error(`${path} set no onmessage`);
    return {posted, send: (data) => onmessage({data})};
}
