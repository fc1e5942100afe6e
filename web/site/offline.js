// Registers the service worker (sw.js) that keeps the page working offline
// and lets the browser install it as an app. Where the browser refuses one
// (no support, opened as a file, storage turned off) the page works as it
// does without it.
// Asks the server for a newer build at once and settles once no service
// worker of this site is installing or waiting: one installing fetches
// every file of the site and may take over with a newer build, which the
// page then reloads into; a run starts only after that. Resolves to
// whether a newer build took over from the one this page was loaded from;
// never rejects.
export async function settleOfflineCopy() {
    if (location.protocol === 'file:' || !('serviceWorker' in navigator)) return false;
    const loadedFrom = navigator.serviceWorker.controller;
    try {
        const registration = await navigator.serviceWorker.register('sw.js', {updateViaCache: 'none'});
        if (registration.active) await registration.update().catch(() => {});
        await untilNoneIsPending(registration);
    } catch (error) {
        return false;
    }
    return loadedFrom !== null && navigator.serviceWorker.controller !== loadedFrom;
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
