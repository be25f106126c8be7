// The interface core in the real window: start, spawning a shell, typing,
// renaming, colour tags, focus modes, killing and restoring after a restart.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { App, KEY, makeHome, terminalOf } from './harness.mjs';

const env = { SHELL: '/bin/bash' };

let home;
let app;

before(async () => {
  home = makeHome();
  app = await App.start({ home, env });
});

after(async () => {
  await app?.close();
});

const toolbarOf = (id) => `[data-pane-cell="${id}"] .pane-toolbar`;

test('the start screen gives way to the empty-workspace card', async () => {
  // The document itself starts on the start screen, which stays until the state is back.
  const source = await app.run(`return await (await fetch(location.href)).text();`);
  assert.match(source, /Starting Nolvi…/);
  await app.waitFor(() => app.exists('.empty-workspace'), 15000, 'empty card');
  const text = await app.script(`return document.querySelector('.empty-workspace').innerText`);
  for (const part of [
    'Nolvi',
    'A tiling terminal manager for Claude Code. Spawn Claude sessions, rename them, drag them into whatever layout fits, and never lose your place.',
    'Spawn in:',
    '+ New Claude',
    '+ New Shell',
    "Drag a pane's title bar onto another pane to swap places; the grid reflows.",
    'Esc exits focus modes.',
  ]) {
    assert.ok(text.includes(part), `card lacks ${JSON.stringify(part)}:\n${text}`);
  }
  assert.equal(await app.script(`return document.querySelector('.start-screen')`), null);
});

let shell;

test('+ New Shell opens a pane whose shell answers typed commands', async () => {
  await app.clickButton('+ New Shell');
  [shell] = await app.waitFor(async () => {
    const ids = await app.paneIds();
    return ids.length === 1 ? ids : null;
  }, 15000, 'one pane');
  await app.waitFor(() => app.script(`return terminalElements('[data-pane-alive]', '.xterm').length > 0`), 10000, 'terminal');
  await app.runInPane(shell, 'echo $((6*7))');
  await app.waitForLine(shell, '42');
  const label = await app.script(`return document.querySelector(arguments[0] + ' .pane-label').textContent`, [toolbarOf(shell)]);
  assert.match(label, / \/ shell$/);
});

test('rename and colour tag are saved', async () => {
  await app.rightClick(await app.find(`${toolbarOf(shell)} .pane-label`));
  await app.waitFor(() => app.script(`return document.activeElement?.classList.contains('pane-rename')`), 5000, 'rename field');
  await app.typeKeys('build box' + KEY.enter);
  await app.waitFor(() => app.savedState().sessions[0]?.label === 'build box', 5000, 'label saved');

  await app.click(await app.find(`${toolbarOf(shell)} [title="Color tag"]`));
  await app.click(await app.find('.color-menu [title="Green"]'));
  await app.waitFor(() => app.savedState().sessions[0]?.color === '#9ece6a', 5000, 'colour saved');
  assert.equal(await app.script(`return document.querySelector('.color-menu')`), null, 'the menu closes');
  const background = await app.script(`return getComputedStyle(document.querySelector(arguments[0])).backgroundColor`, [
    toolbarOf(shell),
  ]);
  // #9ece6a mixed 55 % into #0f1117.
  assert.equal(background, 'rgb(94, 121, 69)');
});

test('Ctrl+Shift+F opens the search bar of the active pane; Escape closes it', async () => {
  await app.click(await app.find(terminalOf(shell)));
  await app.pressKeys(KEY.control, KEY.shift, 'f');
  const input = await app.waitFor(() => app.script(`return document.querySelector('.pane-search input')`), 5000, 'search bar');
  assert.ok(input);
  assert.equal(await app.script(`return document.querySelector('.pane-search input').placeholder`), 'Search in pane…');
  await app.typeKeys('6*7' + KEY.escape);
  await app.waitFor(async () => (await app.script(`return document.querySelector('.pane-search')`)) === null, 5000, 'closed');
});

let second;

test('maximize and fullscreen move the live terminals; Escape returns to the grid', async () => {
  // More lines than a screen: a moved terminal must keep its scroll position.
  await app.runInPane(shell, 'seq 1 300; echo moved-end');
  await app.waitForLine(shell, 'moved-end');
  second = await app.spawn('shell');
  const secondLabel = await labelOf(second);
  // Marks both terminals: a recreated terminal would lose the mark.
  await app.script(`terminalElements('[data-pane-alive]', '.xterm').forEach((t) => (t.__mark = 'same'))`);

  await app.click(await app.find(`${toolbarOf(shell)} [title="Maximize (one big + side panel)"]`));
  await app.waitFor(() => app.script(`return !!document.querySelector('.maximized-view')`), 5000, 'maximized');
  assert.deepEqual(
    await app.script(`return {
      main: document.querySelector('.focus-main [data-pane-alive]')?.getAttribute('data-pane-alive'),
      side: [...document.querySelectorAll('.side-card [data-pane-alive]')].map((e) => e.getAttribute('data-pane-alive')),
      title: document.querySelector('.side-card').title,
      marks: terminalElements('[data-pane-alive]', '.xterm').map((t) => t.__mark) }`),
    { main: shell, side: [second], title: `Click to maximize "${secondLabel}"`, marks: ['same', 'same'] },
  );
  // A focused terminal takes Escape for its program: the window hears it from elsewhere.
  await app.blur();
  await app.typeKeys(KEY.escape);
  await app.waitFor(() => app.script(`return !!document.querySelector('.pane-grid')`), 5000, 'grid again');

  await app.click(await app.find(`${toolbarOf(second)} [title="Fullscreen (one big + tabs below)"]`));
  await app.waitFor(() => app.script(`return !!document.querySelector('.fullscreen-view')`), 5000, 'fullscreen');
  const tabs = await app.script(`return [...document.querySelectorAll('.focus-tab')].map((t) => [t.textContent, t.title])`);
  assert.deepEqual(tabs, [
    ['build box', 'Switch to "build box"'],
    [secondLabel, 'Click to exit fullscreen (Esc)'],
    ['⤡ Grid', 'Back to grid (Esc)'],
  ]);
  assert.equal(await app.script(`return document.querySelector('.focus-main [data-pane-alive]').getAttribute('data-pane-alive')`), second);
  await app.click(await app.find(`button[title='Switch to "build box"']`));
  await app.waitFor(
    () => app.script(`return document.querySelector('.focus-main [data-pane-alive]')?.getAttribute('data-pane-alive') === arguments[0]`, [shell]),
    5000,
    'switched tab',
  );
  await app.blur();
  await app.typeKeys(KEY.escape);
  await app.waitFor(() => app.script(`return !!document.querySelector('.pane-grid')`), 5000, 'grid again');
  assert.deepEqual(await app.script(`return terminalElements('[data-pane-alive]', '.xterm').map((t) => t.__mark)`), ['same', 'same']);
  // Parked while the other pane is fullscreen, and back at the same size.
  await app.click(await app.find(`${toolbarOf(second)} [title="Fullscreen (one big + tabs below)"]`));
  await app.waitFor(() => app.script(`return !!document.querySelector('.fullscreen-view')`), 5000, 'fullscreen');
  await app.blur();
  await app.typeKeys(KEY.escape);
  await app.waitFor(() => app.script(`return !!document.querySelector('.pane-grid')`), 5000, 'grid again');
  // The first terminal kept its screen through all the moves, and its
  // scroll bar stands at the bottom with it (parking it reset the viewport).
  assert.ok((await app.terminalLines(shell)).includes('moved-end'));
  await app.waitFor(
    () => app.script(
      `const [viewport] = terminalElements('[data-pane-alive="' + arguments[0] + '"]', '.xterm-viewport');
       return viewport.scrollTop > 0 && viewport.scrollHeight - viewport.scrollTop - viewport.clientHeight < 2;`,
      [shell],
    ),
    5000,
    'the scroll bar at the bottom',
  );
});

async function labelOf(id) {
  return app.script(`return document.querySelector(arguments[0] + ' .pane-label').textContent`, [toolbarOf(id)]);
}

test('kill asks first and only a confirmation kills', async () => {
  const label = await labelOf(second);
  const kill = await app.find(`${toolbarOf(second)} [title="Kill session"]`);
  await app.click(kill);
  await app.waitFor(() => app.alertText().catch(() => null), 5000, 'confirmation');
  assert.equal(await app.alertText(), `Kill "${label}"?`);
  await app.dismissAlert();
  assert.deepEqual(await app.paneIds(), [shell, second]);

  await app.click(kill);
  await app.waitFor(() => app.alertText().catch(() => null), 5000, 'confirmation');
  await app.acceptAlert();
  await app.waitFor(async () => (await app.paneIds()).length === 1, 5000, 'pane gone');
  await app.waitFor(() => app.savedState().sessions.length === 1, 5000, 'state without it');
});

test('after a restart the shell pane is back with its label and colour', async () => {
  const before = app.savedState();
  await app.close({ keepHome: true });
  app = await App.start({ home, env });
  const restored = await app.waitFor(async () => {
    const ids = await app.paneIds();
    return ids.length === 1 ? ids[0] : null;
  }, 20000, 'restored pane');
  assert.notEqual(restored, shell, 'a new session');
  assert.equal(await labelOf(restored), 'build box');
  const after = app.savedState();
  assert.equal(after.active_workspace_id, before.active_workspace_id);
  assert.deepEqual(
    after.sessions.map(({ label, color, kind, workspace_id }) => ({ label, color, kind, workspace_id })),
    [{ label: 'build box', color: '#9ece6a', kind: 'shell', workspace_id: before.active_workspace_id }],
  );
  await app.runInPane(restored, 'echo $((6*7))');
  await app.waitForLine(restored, '42');
});
