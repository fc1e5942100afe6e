// Writes a source of COUNT dropped cheats: one game, COUNT titles each
// followed by a code holding "?", then .end (as bench/conversion's
// findings_memory.py does).
//
//   node bench/web/dropped_cheats.mjs COUNT OUT
import {createWriteStream} from 'node:fs';
import {once} from 'node:events';

const [count, out] = [Number(process.argv[2]), process.argv[3]];
if (!Number.isInteger(count) || count < 0 || !out) {
    console.error('usage: node bench/web/dropped_cheats.mjs COUNT OUT');
    process.exit(2);
}
const file = createWriteStream(out);
file.write('#All dropped#SLUS-00001#\r\n');
for (let from = 0; from < count; from += 100_000) {
    const lines = [];
    for (let i = from; i < Math.min(count, from + 100_000); i++) lines.push(`"Level ${i} ?\r\n8000 00??\r\n`);
    if (!file.write(lines.join(''))) await once(file, 'drain');
}
file.end('.end\r\n');
await once(file, 'finish');
