// A demanding user's walk through one window: many panes in a small window
// never make the page taller than it, the keyboard goes where the user types,
// conversation search shows only the conversation, and panes that end or
// cannot resume say so and offer what to do.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { App, KEY, fileLines, makeHome, putFile, putProgram, terminalOf, writeState } from './harness.mjs';

const FIXTURE = resolve('tests/history/fixtures/claude-2.1.348/projects');
const QUOKKA_ID = '3f1c2b4a-5d6e-4f70-8a9b-0c1d2e3f4a5b';

let home;
let app;

const workspace = (id, name) => ({ id, name, createdAt: 1, sessionOrder: [], folders: [], projectOrder: [], collapsed: {}, layout: null });

before(async () => {
  home = makeHome();
  mkdirSync(join(home, 'proj'));
  // Claude Code as it fails to resume: says why and ends with an error.
  putProgram(
    home,
    'claude',
    '#!/bin/sh\necho "$*" >> "$HOME/claude-args.log"\n' +
      'if [ "$1" = --resume ]; then echo "No conversation found with session ID: $2"; exit 1; fi\nexec sleep 100000\n',
  );
  // What Claude Code 2.1.348 wrote (its own records beside the conversation), and one more conversation.
  cpSync(FIXTURE, join(home, '.claude', 'projects'), { recursive: true });
  const cwd = join(home, 'proj');
  putFile(
    join(home, '.claude', 'projects', cwd.replace(/[^A-Za-z0-9]/g, '-'), `${QUOKKA_ID}.jsonl`),
    JSON.stringify({ type: 'user', cwd, sessionId: QUOKKA_ID, timestamp: new Date().toISOString(), message: { role: 'user', content: 'feed the quokka' } }) + '\n',
  );
  const shells = (n, ws) => Array.from({ length: n }, (_, i) => ({ label: `web.app / shell ${i + 1}`, cwd, kind: 'shell', workspace_id: ws }));
  // Conversations whose folder is gone: panes that say so without starting anything.
  const gone = Array.from({ length: 30 }, (_, i) => ({
    label: `old / claude ${i + 1}`,
    cwd: join(home, 'gone'),
    kind: 'claude',
    claude_session_id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
    workspace_id: 'ws:many',
  }));
  writeState(home, {
    workspaces: [workspace('ws:twenty', 'Twenty'), workspace('ws:many', 'Many'), workspace('ws:work', 'Work')],
    active_workspace_id: 'ws:twenty',
    sessions: [...shells(20, 'ws:twenty'), ...shells(20, 'ws:many'), ...gone],
  });
  app = await App.start({ home, env: { SHELL: '/bin/sh' } });
});

after(async () => {
  await app?.close();
});

const paneCount = () => app.script(`return document.querySelectorAll('.pane-cell').length`);
const typingIn = () => app.script(`return document.activeElement?.closest('[data-pane-alive]')?.getAttribute('data-pane-alive') ?? null`);
const setWindow = (width, height) => app.driver.request('POST', '/window/rect', { width, height, x: 0, y: 0 });

/** Where the page, the grid, the sidebar and its last tree row are, with the tree scrolled to its end. */
const layout = () =>
  app.script(`
    const scroller = document.querySelector('.sb-scroll');
    scroller.scrollTop = scroller.scrollHeight;
    const box = (e) => e.getBoundingClientRect();
    const inside = (r) => r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight + 0.5 && r.right <= innerWidth + 0.5;
    const rows = document.querySelectorAll('[data-session-row]');
    const last = box(rows[rows.length - 1]);
    const list = box(scroller);
    return {
      size: [innerWidth, innerHeight],
      page: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
      cells: [...document.querySelectorAll('.pane-cell, .focus-main, .tab-strip')].every((e) => inside(box(e))),
      footer: inside(box(document.querySelector('.sb-footer'))),
      lastRow: last.top >= list.top - 0.5 && last.bottom <= list.bottom + 0.5 && inside(last),
      // However narrow, a pane keeps its close button; where there is room for a name, its own.
      controls: [...document.querySelectorAll('.pane-cell')].every((cell) => {
        const c = box(cell), kill = box(cell.querySelector('.pane-kill')), own = cell.querySelector('.pane-label-own');
        return kill.width > 0 && kill.left >= c.left && kill.right <= c.right && (!own || c.width < 150 || box(own).width > 20);
      }),
    };`);

async function assertInsideWindow(what) {
  const l = await layout();
  assert.deepEqual(l.page, l.size, `${what}: the page is as large as the window`);
  assert.ok(l.cells, `${what}: every pane is inside the window`);
  assert.ok(l.footer, `${what}: the sidebar's footer is on screen`);
  assert.ok(l.lastRow, `${what}: the last tree row can be scrolled to`);
  assert.ok(l.controls, `${what}: every pane shows its close button and its name`);
}

async function switchTo(name, panes) {
  await app.click(await app.find(`[data-workspace-row="ws:${name}"]`));
  await app.waitFor(async () => (await paneCount()) === panes, 30000, `${panes} panes of ${name}`);
}

test('20 and 50 panes in a large and a 900×560 window keep the page inside the window', async () => {
  await app.waitFor(async () => (await paneCount()) === 20, 30000, '20 panes');
  await assertInsideWindow('20 panes');
  await setWindow(900, 560);
  await app.waitFor(async () => (await layout()).size[1] === 560, 5000, 'the small window');
  await assertInsideWindow('20 panes, 900×560');

  await switchTo('many', 50);
  await assertInsideWindow('50 panes, 900×560');
  // Fullscreen keeps its tab strip on screen.
  // Too narrow for its buttons: they are in the pane's "⋯" menu.
  await app.click(await app.find('.pane-cell .pane-more'));
  await app.clickButton('Fullscreen (one big + tabs below)');
  await app.waitFor(() => app.exists('.tab-strip'), 5000, 'the tab strip');
  await assertInsideWindow('fullscreen, 900×560');
  await app.clickButton('⤡ Grid');
  await setWindow(1280, 820);
  await app.waitFor(async () => (await layout()).size[1] === 820, 5000, 'the large window');
  await assertInsideWindow('50 panes');
});

let firstShell;

test('"+ Shell" gives the new pane the keyboard: typing runs there and starts no other pane', async () => {
  await switchTo('work', 0);
  firstShell = await app.spawn('shell');
  await app.typeKeys(`echo $((6*7))-typed${KEY.enter}`);
  await app.waitForLine(firstShell, /^42-typed$/);
  // Space and Enter no longer press the button.
  await app.typeKeys(` ${KEY.enter}`);
  assert.equal(await paneCount(), 1);
});

test('the active pane follows the keyboard, a session row gives its pane the keyboard, and a rename gives it back', async () => {
  const second = await app.spawn('shell');
  const activeLabel = () => app.script(`return document.querySelector('.pane-toolbar.active')?.closest('.pane-cell')?.getAttribute('data-pane-cell')`);
  assert.equal(await activeLabel(), second);
  await app.click(await app.find(terminalOf(firstShell)));
  await app.waitFor(async () => (await activeLabel()) === firstShell, 5000, 'the clicked pane active');

  await app.click(await app.find(`[data-session-row="${second}"]`));
  await app.waitFor(async () => (await typingIn()) === second, 5000, 'the row\'s pane has the keyboard');

  // A right-click on the title starts renaming.
  await app.rightClick(await app.find(`[data-pane-cell="${firstShell}"] .pane-label`));
  await app.waitFor(() => app.exists('.pane-rename'), 5000, 'the rename field');
  await app.typeKeys(`renamed${KEY.enter}`);
  await app.waitFor(async () => (await typingIn()) === firstShell, 5000, 'the keyboard back in the renamed pane');
  assert.equal(await app.textOf(`[data-pane-cell="${firstShell}"] .pane-label`), 'renamed');
});

test('an ended pane says how it ended, and Restart starts it again in its place', async () => {
  await app.runInPane(firstShell, 'exit 3');
  await app.waitFor(async () => (await app.textOf('.pane-exit-text')) === 'Exited with code 3', 10000, 'the exit bar');
  await app.clickButton('Restart');
  await app.waitFor(async () => (await app.exists('.pane-exit-bar')) === false, 10000, 'the pane running again');
  const [restarted] = await app.paneIds();
  assert.notEqual(restarted, firstShell);
  await app.waitFor(async () => (await typingIn()) === restarted, 5000, 'the keyboard in the restarted pane');
  await app.typeKeys(`echo restarted${KEY.enter}`);
  await app.waitForLine(restarted, /^restarted$/);
});

const texts = (css) => app.script(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)`, [css]);

async function search(query, hits) {
  await app.blur();
  await app.pressKeys(KEY.control, KEY.shift, 's');
  await app.sendKeys(await app.find('.picker-input'), query);
  await app.waitFor(async () => (await texts('.picker-count'))[0] === String(hits), 10000, `${hits} hits for ${query}`);
  return texts('.picker-row');
}

test('a real Claude Code transcript yields only the conversation; a resume that fails stays ended with the reason', async () => {
  const rows = await search('do it', 2);
  for (const row of rows) {
    assert.match(row, /^éyou/, row);
    assert.doesNotMatch(row, /LAST-PROMPT|QUEUE-OPERATION|API-REQUEST|ATTACHMENT|COST-STATE|\{"/i, row);
  }
  assert.deepEqual(await texts('.picker-row mark'), ['do it', 'do it']);
  // Its folder is gone: asked before anything starts; a cancel starts nothing.
  const panes = await paneCount();
  await app.pressKeys(KEY.enter);
  assert.match(await app.waitFor(() => app.alertText(), 5000, 'the question'), /^The folder of this conversation is gone:\n\n\/home\/user\/code\/my\.proj_x y\/é\n/);
  await app.dismissAlert();
  assert.equal(await paneCount(), panes);

  await search('quokka', 1);
  await app.pressKeys(KEY.enter);
  const shown = () =>
    app.script(
      `return [document.querySelector('.start-failed-reason')?.textContent ?? null, [...document.querySelectorAll('.pane-exit-bar')].map((e) => e.textContent)]`,
    );
  await app
    .waitFor(async () => (await shown())[0] === `No conversation found with session ID: ${QUOKKA_ID}`, 20000, 'the failed resume')
    .catch(async (err) => {
      throw new Error(`${err.message}; the window shows ${JSON.stringify(await shown())}`);
    });
  assert.equal(await app.textOf('.start-failed-title'), 'Claude Code could not resume this conversation');
  assert.equal(fileLines(join(home, 'claude-args.log')).filter((l) => l.startsWith('--resume')).length, 1);
});
