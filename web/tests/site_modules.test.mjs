// The page's scripts (web/site) are ES modules that share nothing through
// the global scope: a name one script declares at its top level reaches
// another only by an import, and each import names a script that exports
// it. Every script is parsed (Debian's acorn: make web-test sets
// NODE_PATH) and the names it uses without declaring or importing them
// are checked against the other scripts' top-level names. No script sets
// what it imports (a hook on another script's object) or writes onto the
// global object. The built site's service worker keeps every file of the
// site, each module among them.
import assert from 'node:assert/strict';
import {readFile, readdir} from 'node:fs/promises';
import {createRequire} from 'node:module';
import {dirname, join, resolve} from 'node:path';
import {describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {SITE} from './built_engine.mjs';

const require = createRequire(import.meta.url);
const findGlobals = require('acorn-globals');
const walk = require('acorn-walk');

const SOURCES = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'site');
// Module scripts do not load in a page opened as a file: this one says so.
const CLASSIC = new Set(['opened_from_disk.js']);

// The names a declaration at a script's top level gives.
function declaredNames(node) {
    if (node.type === 'ExportNamedDeclaration') return node.declaration ? declaredNames(node.declaration) : [];
    if (node.type === 'FunctionDeclaration' || node.type === 'ClassDeclaration') return [node.id.name];
    if (node.type === 'VariableDeclaration') return node.declarations.map((declarator) => declarator.id.name);
    return [];
}

async function siteScripts() {
    const names = (await readdir(SOURCES)).filter((name) => name.endsWith('.js'));
    return Promise.all(names.map(async (name) => {
        const ast = findGlobals.parse(await readFile(join(SOURCES, name), 'utf8'),
                                      {sourceType: CLASSIC.has(name) ? 'script' : 'module', locations: true});
        const topLevel = ast.body.flatMap(declaredNames);
        const exported = ast.body.filter((node) => node.type === 'ExportNamedDeclaration').flatMap(declaredNames);
        const imports = ast.body.filter((node) => node.type === 'ImportDeclaration').map((node) => ({
            from: node.source.value,
            names: node.specifiers.filter((s) => s.type === 'ImportSpecifier').map((s) => s.imported.name),
        }));
        const importedNames = ast.body.filter((node) => node.type === 'ImportDeclaration')
            .flatMap((node) => node.specifiers.map((s) => s.local.name));
        return {name, ast, topLevel, exported, imports, importedNames, free: findGlobals(ast).map((found) => found.name)};
    }));
}

describe('the site\'s scripts as modules', async () => {
    const scripts = await siteScripts();
    const byName = new Map(scripts.map((script) => [`./${script.name}`, script]));

    test('none uses a name another declares at its top level without importing it', () => {
        const found = [];
        for (const script of scripts) {
            for (const other of scripts) {
                if (other === script) continue;
                for (const name of script.free.filter((free) => other.topLevel.includes(free))) {
                    found.push(`${script.name} uses ${name} of ${other.name}`);
                }
            }
        }
        assert.deepEqual(found, []);
    });

    test('each import names a site script that exports it', () => {
        const found = [];
        for (const script of scripts) {
            for (const {from, names} of script.imports) {
                if (from === './quendra.js') continue;  // the engine's glue, built
                const source = byName.get(from);
                if (source === undefined) found.push(`${script.name} imports ${from}: no such script`);
                else found.push(...names.filter((name) => !source.exported.includes(name))
                    .map((name) => `${script.name} imports ${name} from ${from}, which does not export it`));
            }
        }
        assert.deepEqual(found, []);
    });

    // A property set on an imported object is state another script reads
    // without asking for it; so is one written onto the global object.
    test('none sets a property of what it imports, or of the global object', () => {
        const GLOBAL_OBJECTS = ['window', 'self', 'globalThis'];
        const found = [];
        for (const script of scripts) {
            const written = (target) => {
                if (target.type !== 'MemberExpression') return;
                let root = target.object;
                while (root.type === 'MemberExpression') root = root.object;
                if (root.type !== 'Identifier') return;
                // What an imported object holds (its elements' texts, say) is its own to change.
                const ofImport = target.object === root && script.importedNames.includes(root.name);
                if (ofImport || GLOBAL_OBJECTS.includes(root.name)) {
                    found.push(`${script.name}:${target.loc.start.line} sets a property of ${root.name}`);
                }
            };
            walk.simple(script.ast, {
                AssignmentExpression: (node) => written(node.left),
                UpdateExpression: (node) => written(node.argument),
                UnaryExpression: (node) => node.operator === 'delete' && written(node.argument),
            });
        }
        assert.deepEqual(found, []);
    });

    test('the built service worker keeps every file of the site', async () => {
        const sw = await readFile(join(SITE, 'sw.js'), 'utf8');
        const kept = sw.slice(sw.indexOf('SITE_FILES')).match(/^ {4}'[^']+',$/gm).map((line) => line.trim().slice(1, -2));
        const files = (await readdir(SITE)).filter((name) => name !== 'sw.js');
        assert.deepEqual(files.filter((name) => !kept.includes(name)), []);
        assert.ok(scripts.every((script) => kept.includes(script.name)), 'a site script is not kept');
    });
});
