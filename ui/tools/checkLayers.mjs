// Keeps the interface layered: a folder of ui/src imports only folders of a
// lower rank, or its own. Run by script/test; alone with `npm run check:layers`.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, posix, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

/**
 * The folders of ui/src from the top down. Folders of one rank are siblings
 * and import each other only through the shared modules below. Files directly
 * in ui/src (the entry) stand above every rank.
 */
const RANKS = [
  ['root'], // the window: starts the sessions and places every view
  ['sidebar'], // built from layout's small pieces: status dot, rename field, logo
  ['layout', 'search', 'usage', 'settings', 'update', 'review'], // the workspace and the views over it
  ['sessions'], // what panes do beside the store: agent status, polling, paths
  ['terminal'], // one terminal per pane
  ['store'], // the one store and the model it saves
  ['bridge'], // the ways out to the backend and the desktop
];

/** Modules a sibling of the same rank may import. */
const SHARED = ['search/ViewBackdrop'];

const SOURCE = /\.(?:[cm]?[jt]s|[jt]sx)$/;

const rankOf = (folder) => RANKS.findIndex((rank) => rank.includes(folder));

/** Why `file` (relative to ui/src, with `/`) may not import `specifier`; null when it may. */
function refusal(file, specifier) {
  if (!specifier.startsWith('.')) return null; // a package
  const target = posix.normalize(posix.join(posix.dirname(file), specifier));
  const [from] = file.split('/');
  const [to] = target.split('/');
  if (target === '..' || target.startsWith('../')) return 'reaches outside ui/src';
  if (from === file) return null; // the entry
  if (from === to) return null;
  if (to === target && rankOf(to) < 0) return 'imports the entry';
  for (const folder of [from, to]) {
    if (rankOf(folder) < 0) return `folder '${folder}' has no rank in ui/tools/checkLayers.mjs`;
  }
  const [above, below] = [rankOf(from), rankOf(to)];
  if (below > above) return null;
  if (below === above) {
    return SHARED.includes(target.replace(SOURCE, '')) ? null : `'${from}' and '${to}' are siblings`;
  }
  return `'${from}' sits below '${to}'`;
}

/** Every refused import of one source file, as "path:line: imports 'x': why". */
export function refusals(file, text) {
  const { importedFiles } = ts.preProcessFile(text, true, true);
  return importedFiles.flatMap(({ fileName, pos }) => {
    const why = refusal(file, fileName);
    if (why === null) return [];
    const line = text.slice(0, pos).split('\n').length;
    return [`src/${file}:${line}: imports '${fileName}': ${why}`];
  });
}

function sourceFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return SOURCE.test(entry.name) ? [path] : [];
  });
}

/** Every refused import under `src`. */
function checkTree(src) {
  return sourceFiles(src).flatMap((path) =>
    refusals(relative(src, path).split(sep).join('/'), readFileSync(path, 'utf8')),
  );
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const found = checkTree(join(dirname(fileURLToPath(import.meta.url)), '..', 'src'));
  for (const line of found) console.error(line);
  if (found.length > 0) {
    console.error(`${found.length} import(s) against the folder ranks; see RANKS in ui/tools/checkLayers.mjs`);
    process.exit(1);
  }
}
