// The sidebar in the real window: sessions grouped by git project and branch,
// workspaces created, renamed, switched and deleted through the native yes/no
// dialog, a session dragged into a folder surviving a restart, "Hide visible",
// and "+ Codex" with a stand-in codex on PATH.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { App, KEY, makeHome, putProgram, sleep } from './harness.mjs';

const env = { SHELL: '/bin/bash' };
let home;
let app;

function gitProject(name, branch) {
  const dir = join(home, 'code', name);
  mkdirSync(dir, { recursive: true });
  execFileSync('git', ['init', '-q', '-b', branch, dir]);
  return dir;
}

let alpha;
let beta;

before(async () => {
  home = makeHome();
  alpha = gitProject('alpha', 'main');
  beta = gitProject('beta', 'dev');
  putProgram(home, 'codex', '#!/bin/sh\necho "stand-in codex in $(pwd)"\nexec sleep 600\n');
  app = await App.start({ home, env });
  await app.waitFor(() => app.exists('.sidebar'), 15000, 'sidebar');
});

after(async () => {
  await app?.close();
});

/** The tree as text rows: groups "G label count", branches "B name", sessions "S label". */
const treeRows = () =>
  app.script(`return [...document.querySelectorAll('.sb-rows > *')].map((r) => {
    const label = r.querySelector('.sb-label')?.textContent ?? r.textContent.trim();
    if (r.dataset.groupRow) return 'G ' + label + ' ' + (r.querySelector('.sb-count')?.textContent ?? '');
    if (r.dataset.sessionRow) return 'S ' + label;
    if (r.classList.contains('sb-branch')) return 'B ' + label;
    return 'Z ' + label;
  })`);

const paneCount = () => app.script(`return document.querySelectorAll('.pane-cell').length`);

/** Answers the folder chooser with `folder`. */
async function chooseSpawnFolder(folder) {
  await app.click(await app.find('.sb-chip'));
  await app.waitFor(() => app.alertText().catch(() => null), 5000, 'folder chooser');
  assert.equal(await app.alertText(), 'Choose a folder');
  await app.driver.request('POST', '/alert/text', { text: folder });
  await app.acceptAlert();
  // The chip writes the home folder as "~".
  const shown = `~${folder.slice(home.length)}`;
  await app.waitFor(async () => (await app.script(`return document.querySelector('.sb-chip .sb-label').textContent`)) === shown, 5000, 'chip');
}

test('sessions are grouped by git project and branch, projects keep their saved order', async () => {
  assert.ok((await app.script(`return document.querySelector('.sb-note').textContent`)).startsWith('No sessions yet'));
  await chooseSpawnFolder(alpha);
  await app.spawn('shell');
  await chooseSpawnFolder(beta);
  await app.spawn('shell');
  await app.spawn('shell');
  const rows = await app.waitFor(async () => {
    const r = await treeRows();
    return r.some((x) => x.startsWith('G alpha')) && r.some((x) => x.startsWith('G beta')) && r;
  }, 20000, 'project groups');
  assert.deepEqual(rows.map((r) => r.replace(/^S .*/, 'S')), ['G alpha 1', 'B main', 'S', 'G beta 2', 'B dev', 'S', 'S']);
  assert.equal(await app.script(`return document.querySelector('.sb-note')`), null);
  await app.waitFor(() => {
    const order = app.savedState().project_order;
    return order.includes(alpha) && order.indexOf(alpha) < order.indexOf(beta);
  }, 5000, 'roots appended to the saved order');
});

test('"Hide visible" empties the grid and clicking a project brings its panes back', async () => {
  await app.clickButton('Hide visible (3)');
  await app.waitFor(async () => (await paneCount()) === 0, 5000, 'grid emptied');
  assert.match(await app.script(`return document.querySelector('.workspace-card').textContent`), /View hidden\./);
  const hide = await app.script(`const b = document.querySelector('.sb-hide-visible'); return [b.textContent, b.disabled, b.tabIndex, getComputedStyle(b).visibility]`);
  assert.deepEqual(hide, ['Hide visible', true, -1, 'hidden']);
  await app.click(await app.find(`[data-group-row="${beta}"] .sb-label`));
  await app.waitFor(async () => (await paneCount()) === 2, 5000, 'beta panes back');
  assert.equal(await app.script(`return document.querySelector('.sb-hide-visible').textContent`), 'Hide visible (2)');
  await app.click(await app.find('[title="Show every pane in this workspace"]'));
  await app.waitFor(async () => (await paneCount()) === 3, 5000, 'all panes');
});

test('a session dragged onto a folder is filed there and stays filed after a restart', async () => {
  await app.clickButton('New folder');
  const folderId = await app.waitFor(() => app.savedState().folders[0]?.id, 5000, 'folder saved');
  await app.waitFor(() => app.script(`return !!document.querySelector('.sb-drop-zone')`), 5000, 'drop zone');
  const moved = await app.script(`return document.querySelector('[data-group-row="${alpha}"] ~ [data-session-row]').dataset.sessionRow`);
  await app.drag(`[data-session-row="${moved}"]`, '.sb-drop-zone');
  await app.waitFor(() => app.savedState().sessions.some((s) => s.folder_id === folderId), 5000, 'filed in state.json');
  const rows = await treeRows();
  assert.equal(rows.at(-2), 'G New Folder 1');
  assert.equal(rows.at(-1).slice(0, 2), 'S ');
  assert.ok(!rows.some((r) => r.startsWith('G alpha')), 'the empty project group is gone');

  await app.close({ keepHome: true });
  app = await App.start({ home, env });
  await app.waitFor(async () => (await paneCount()) === 3, 30000, 'sessions back');
  const after = await app.waitFor(async () => {
    const r = await treeRows();
    return r.at(-2) === 'G New Folder 1' && r.some((x) => x.startsWith('G beta 2')) && r;
  }, 20000, 'tree after restart');
  assert.equal(after.at(-1).slice(0, 2), 'S ');
  assert.equal(app.savedState().sessions.filter((s) => s.folder_id === folderId).length, 1);
});

test('workspaces: create, rename in place, switch, and delete after the yes/no question', async () => {
  await app.click(await app.find('[title="Create a new workspace"]'));
  const rows = () => app.script(`return [...document.querySelectorAll('.sb-workspace')].map((r) => [r.querySelector('.sb-label')?.textContent, r.querySelector('.sb-count').textContent, r.classList.contains('active'), !!r.querySelector('[title="Delete workspace"]')])`);
  await app.waitFor(async () => (await rows()).length === 2, 5000, 'second workspace');
  assert.deepEqual((await rows())[1], ['Workspace 2', '0', true, true]);
  assert.equal(await paneCount(), 0);

  const second = await app.script(`return document.querySelectorAll('.sb-workspace')[1].dataset.workspaceRow`);
  // Right-click renames in place; the field starts focused with its text selected.
  const label = await app.find(`[data-workspace-row="${second}"] .sb-label`);
  await app.rightClick(label);
  await app.waitFor(() => app.script(`return document.activeElement?.tagName === 'INPUT'`), 5000, 'rename field');
  // The driver's key actions type letters without Shift.
  await app.typeKeys('  team  two  ' + KEY.enter);
  await app.waitFor(() => app.savedState().workspaces.some((w) => w.name === 'team  two'), 5000, 'renamed and trimmed');

  await app.click(await app.find('.sb-workspace:not(.active) .sb-label'));
  await app.waitFor(async () => (await paneCount()) === 3, 5000, 'first workspace back');

  const remove = async () => {
    await app.click(await app.find(`[data-workspace-row="${second}"] [title="Delete workspace"]`));
    await app.waitFor(() => app.alertText().catch(() => null), 5000, 'question');
  };
  await remove();
  assert.equal(await app.alertText(), 'Delete workspace\nDelete workspace "team  two"? All 0 panes in it will be killed.');
  await app.dismissAlert();
  await sleep(300);
  assert.equal((await rows()).length, 2);
  await remove();
  await app.acceptAlert();
  await app.waitFor(async () => (await rows()).length === 1, 5000, 'workspace deleted');
  assert.equal((await rows())[0][3], false, 'no delete button on the last workspace');
  // The state is written after the row goes.
  await app.waitFor(() => app.savedState().workspaces.length === 1, 5000, 'deletion saved');
});

test('"+ Codex" starts the codex found on PATH in the spawn folder', async () => {
  await app.clickButton('+ Codex');
  await app.waitFor(async () => (await paneCount()) === 4, 15000, 'codex pane');
  await app.waitFor(
    () => app.script(`return terminalElements('[data-pane-alive]', '.xterm-rows').some((r) => r.textContent.includes('stand-in codex in ${beta}'))`),
    15000,
    'stand-in output',
  );
  assert.ok(app.savedState().sessions.some((s) => s.kind === 'codex' && s.cwd === beta));
});
