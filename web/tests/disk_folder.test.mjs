// The page's folder on disk (web/site/disk_files.js) in Node, over doubles
// of the origin-private file system's handles: which sub-folder each run's
// files are opened in, and the files opened ahead once a source is picked.
// Each run writes in the other of two sub-folders than the run before, so
// that the last run's files, still offered for download, stay as they are.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {diskFileDouble} from './disk_file_double.mjs';

const SITE = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'site');
const {DiskFolder} = await import(pathToFileURL(join(SITE, 'disk_files.js')).href);

const NAMES = ['pale.dat', 'jap.dat', 'us.dat', 'warnings.txt'];

// A folder of sub-folders of files, the doubles of disk_file_double.mjs.
function folderDouble() {
    const folders = new Map();
    const subFolder = () => {
        const files = new Map();
        return {
            files,
            async getFileHandle(name) {
                if (!files.has(name)) files.set(name, diskFileDouble({capacity: 1024}));
                return files.get(name);
            },
        };
    };
    return {
        // "sub-folder/file" of each file with a sync access handle open.
        openFiles: () => [...folders].flatMap(([folderName, {files}]) =>
            [...files].filter(([, file]) => file.openHandles() > 0).map(([name]) => `${folderName}/${name}`)),
        async getDirectoryHandle(name) {
            if (!folders.has(name)) folders.set(name, subFolder());
            return folders.get(name);
        },
    };
}

// Each step: prepare (a source picked, names given) or run (names given).
// A run takes the files opened ahead when they are its own; otherwise
// those are closed unused and the run opens its own where they were.
const cases = [
    {name: 'runs without a source picked before them', steps: [['run', NAMES], ['run', NAMES], ['run', NAMES]]},
    {name: 'each run after a source picked', steps: [['run', NAMES], ['prepare', NAMES], ['run', NAMES],
                                                    ['prepare', NAMES], ['run', NAMES]]},
    {name: 'a run of other names than those opened ahead', steps: [['run', NAMES], ['prepare', NAMES],
                                                                  ['run', ['warnings.txt']], ['run', NAMES]]},
    {name: 'a source picked twice before its run', steps: [['prepare', NAMES], ['prepare', NAMES], ['run', NAMES],
                                                          ['run', NAMES]]},
];

test('each run has its files open in the other sub-folder than the run before', async (t) => {
    for (const c of cases) {
        await t.test(c.name, async () => {
            const folder = folderDouble();
            const disk = new DiskFolder(folder);
            let lastRunIn = null;
            for (const [step, names] of c.steps) {
                if (step === 'prepare') {
                    disk.prepareRun(names);
                    continue;
                }
                const run = await disk.takeRun(names);
                assert.deepEqual([...run.files.keys()], names);
                // Open: the run's files, in one sub-folder; nothing opened ahead beside them.
                const open = folder.openFiles();
                const runIn = open[0].split('/')[0];
                assert.deepEqual(open.sort(), names.map((name) => `${runIn}/${name}`).sort());
                assert.notEqual(runIn, lastRunIn);
                run.end();
                assert.deepEqual(folder.openFiles(), []);
                lastRunIn = runIn;
            }
        });
    }
});
