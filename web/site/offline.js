// Registers the service worker (sw.js) that keeps the page working offline
// and lets the browser install it as an app. Where the browser refuses one
// (no support, opened as a file, storage turned off) the page works as it
// does without it.
// Resolves once a run may start: on a visit no service worker serves yet,
// once the one installing has fetched every file of the site; on a visit
// one serves, at once. There the page asks the server for a newer build
// all the same, without waiting for the answer: the browser answers the
// first such question of a visit together with its own check of sw.js,
// which it makes a second or more after the page's last request, and
// Convert waited 2-3 s for it on a returning visit. A newer build found
// installs, fetches the site and takes over the page; then onNewerBuild
// is called (the page decides whether to reload into it). Never rejects.
export async function settleOfflineCopy(onNewerBuild) {
    if (location.protocol === 'file:' || !('serviceWorker' in navigator)) return;
    const loadedFrom = navigator.serviceWorker.controller;
    try {
        if (loadedFrom !== null) {
            navigator.serviceWorker.addEventListener('controllerchange', () => {
                if (navigator.serviceWorker.controller !== loadedFrom) onNewerBuild();
            });
        }
        // Registering is a job of the same queue as those checks, and waits
        // for them too: a visit that is served asks for its registration.
        const registration = (loadedFrom !== null && await navigator.serviceWorker.getRegistration()) ||
            await navigator.serviceWorker.register('sw.js', {updateViaCache: 'none'});
        if (registration.active) registration.update().catch(() => {});
        else await untilNoneIsPending(registration);
    } catch (error) {
        // The page works as without a service worker.
    }
}

function untilNoneIsPending(registration) {
    const pending = registration.installing || registration.waiting;
    if (!pending) return Promise.resolve();
    return new Promise((resolve) => {
        const check = () => {
            if (pending.state === 'activated' || pending.state === 'redundant') resolve();
        };
        pending.addEventListener('statechange', check);
        check();
    }).then(() => untilNoneIsPending(registration));
}
