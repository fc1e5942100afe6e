// The part keeper (kept_parts.js): keeps a run's region files in memory of
// its own while the engine's worker converts. It empties the ring's slots
// in order, each into a part of its own, answers requests to read bytes
// back, and when the run has ended hands every file's parts over to the
// run's worker, uncopied.
//
// Messages from the run's worker:
//   {type: 'ring', shared}   the ring, once: touched, then answered {type: 'ready'}
//   {type: 'begin', names}   a run of the named files; the keeper works until the
//                            run has ended, then answers {type: 'kept', files}:
//                            per name, its parts in order (ArrayBuffers' views,
//                            handed over)
import {PART_BYTES} from './parted_files.js';
import {
    KEEPER_ENDED, KEEPER_EVENTS, KEEPER_REQUEST, KEEPER_REQUEST_FILE, KEEPER_REQUEST_LENGTH, KEEPER_SLOTS,
    KEEPER_WAIT_MS, WINDOW_AT, keeperViews, slotAt, slotFile, slotLength, slotPart, slotState,
} from './kept_parts.js';

let views = null;

// Answers a request for bytes of a file, out of the parts kept.
function answer(parts) {
    const {header, requestFrom, bytes} = views;
    const list = parts[header[KEEPER_REQUEST_FILE]];
    const from = requestFrom[0];
    const length = header[KEEPER_REQUEST_LENGTH];
    let held = list !== undefined && from + length <= list.length * PART_BYTES;
    for (let at = from; held && at < from + length;) {
        const part = list[Math.floor(at / PART_BYTES)];
        const start = at % PART_BYTES;
        const count = Math.min(part.length - start, from + length - at);
        if (count <= 0) {
            held = false;
            break;
        }
        bytes.set(part.subarray(start, start + count), WINDOW_AT + at - from);
        at += count;
    }
    Atomics.store(header, KEEPER_REQUEST, held ? 2 : 3);
    Atomics.notify(header, KEEPER_REQUEST);
}

function keepRun(names) {
    const {header, bytes} = views;
    const parts = names.map(() => []);
    let slot = 0;
    // Empties the full slots, in order.
    const takeSlots = () => {
        while (Atomics.load(header, slotState(slot)) === 1) {
            const list = parts[header[slotFile(slot)]];
            // A file begun again sends its parts anew from its first one.
            list.length = Math.min(list.length, header[slotPart(slot)]);
            list.push(bytes.slice(slotAt(slot), slotAt(slot) + header[slotLength(slot)]));
            Atomics.store(header, slotState(slot), 0);
            Atomics.notify(header, slotState(slot));
            slot = (slot + 1) % KEEPER_SLOTS;
        }
    };
    for (;;) {
        const events = Atomics.load(header, KEEPER_EVENTS);
        takeSlots();
        if (Atomics.load(header, KEEPER_REQUEST) === 1) {
            // The parts filled before the request was made are taken first.
            takeSlots();
            answer(parts);
        }
        if (Atomics.load(header, KEEPER_ENDED) === 1) {
            takeSlots();
            break;
        }
        Atomics.wait(header, KEEPER_EVENTS, events, KEEPER_WAIT_MS);
    }
    const transfer = parts.flat().map((part) => part.buffer);
    postMessage({type: 'kept', files: parts}, transfer);
}

onmessage = ({data}) => {
    if (data.type === 'ring') {
        views = keeperViews(data.shared);
        views.bytes.fill(0);
        postMessage({type: 'ready'});
    } else if (data.type === 'begin') {
        keepRun(data.names);
    }
};
