// The application root in the real window: the first-run guide, the settings
// panel applied live, the shortcuts, the modal views and the error boundary.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { App, KEY, descendants, makeHome, terminalOf } from './harness.mjs';

const env = { SHELL: '/bin/bash' };
let home;
let app;

const paneCount = () => app.script(`return terminalElements('[data-pane-alive]', '.xterm').length`);

async function restart() {
  await app.close({ keepHome: true });
  app = await App.start({ home, env });
  await app.waitFor(() => app.exists('.title-strip'), 15000, 'the interface');
}

before(async () => {
  home = makeHome({ firstRun: true });
  app = await App.start({ home, env });
});

after(async () => {
  await app?.close();
});

test('a first start shows the guide; "Skip" marks onboarded and it stays away after a restart', async () => {
  await app.waitFor(() => app.exists('.guide'), 15000, 'the guide');
  assert.equal(await app.textOf('.guide h2'), 'Welcome to Nolvi');
  assert.match(await app.textOf('.guide'), /Ctrl\+Shift\+F searches inside a pane/);
  assert.equal(await app.script(`return document.querySelectorAll('.guide-dot').length`), 4);

  await app.clickButton('Next →');
  assert.equal(await app.textOf('.guide h2'), 'Pick your project folder');
  assert.ok(await app.exists('.guide [title="Change folder"]'));
  await app.clickButton('← Back');
  assert.equal(await app.textOf('.guide h2'), 'Welcome to Nolvi');
  // A click on the backdrop leaves the guide open.
  await app.clickAt(await app.find('.modal-backdrop'), -600, -380);
  assert.ok(await app.exists('.guide'));

  await app.clickButton('Skip');
  assert.equal(await app.exists('.guide'), false);
  await app.waitFor(() => app.savedState().settings.onboarded === true, 5000, 'onboarded saved');

  await restart();
  assert.equal(await app.exists('.guide'), false);
});

test('Ctrl+, opens the settings; the font-size slider re-fits the terminal at once and is saved', async () => {
  await app.spawn('shell');

  await app.click(await app.find('.title-strip'));
  await app.pressKeys(KEY.control, ',');
  await app.waitFor(() => app.exists('.settings-panel'), 5000, 'settings panel');
  const text = await app.textOf('.settings-panel');
  for (const part of ['Settings', 'Changes apply instantly', 'Terminal font', 'Font size: 13px', 'Scrollback: 10,000 lines',
    'Accent color', 'Auto-tile grid by default', 'Minimum burst: 2s', 'Reset settings to defaults']) {
    assert.ok(text.includes(part), `settings lack ${JSON.stringify(part)}:\n${text}`);
  }

  const fontSize = () => app.script(`return getComputedStyle(terminalElements('[data-pane-alive]', '.xterm-rows')[0]).fontSize`);
  assert.equal(await fontSize(), '13px');
  const slider = await app.find('.settings-panel input[type=range]');
  await app.click(slider);
  for (let i = 0; i < 3; i++) await app.pressKeys(KEY.right);
  const chosen = await app.script(`return Number(document.querySelector('.settings-panel input[type=range]').value)`);
  assert.notEqual(chosen, 13);
  await app.waitFor(async () => (await fontSize()) === `${chosen}px`, 5000, 'terminal font size');
  assert.match(await app.textOf('.settings-panel'), new RegExp(`Font size: ${chosen}px`));
  await app.waitFor(() => app.savedState().settings.fontSize === chosen, 5000, 'font size saved');
});

test('the font drop-down offers the installed monospace fonts, the default by its name, and a choice applies it', async () => {
  // What fontconfig lists as monospace here (first names only; later ones are styles).
  const installed = [...new Set(execFileSync('fc-list', [':spacing=mono', 'family'], { encoding: 'utf8' })
    .split('\n').map((line) => line.split(',')[0].trim()).filter(Boolean))];
  const fallback = execFileSync('fc-match', ['-f', '%{family[0]}', 'monospace'], { encoding: 'utf8' });
  await app.waitFor(async () => (await app.textOf('.font-menu-button')) !== '…▾', 5000, 'the font list');
  assert.equal(await app.textOf('.font-menu-label'), `Default — ${fallback}`);
  await app.click(await app.find('.font-menu-button'));
  const offered = await app.script(`return [...document.querySelectorAll('.font-menu-item')].map((e) => e.textContent.replace('✓', ''))`);
  assert.deepEqual(offered.slice(1).sort(), [...installed].sort());
  assert.ok(installed.includes('Fira Code'), 'script/setup installs Fira Code');
  await app.clickButton('Fira Code');
  assert.equal(await app.exists('.font-menu-list'), false, 'a choice closes the menu');
  assert.equal(await app.textOf('.font-menu-label'), 'Fira Code');
  await app.click(await app.find('.font-menu-button'));
  assert.equal(await app.textOf('.font-menu-item.current'), '✓Fira Code');
  // Escape closes the menu and leaves the panel open.
  await app.pressKeys(KEY.escape);
  assert.equal(await app.exists('.font-menu-list'), false);
  assert.ok(await app.exists('.settings-panel'));
  await app.waitFor(() => app.savedState().settings.fontFamily === "'Fira Code', monospace", 5000, 'font saved');
  const family = await app.script(`return getComputedStyle(terminalElements('[data-pane-alive]', '.xterm-rows')[0]).fontFamily`);
  assert.match(family, /Fira Code/);
});

test('"Reset settings to defaults" asks first and keeps the guide away', async () => {
  await app.clickButton('Reset settings to defaults');
  assert.equal(await app.waitFor(() => app.alertText(), 5000, 'the question'), 'Reset all settings to defaults?');
  await app.dismissAlert();
  await app.clickButton('Reset settings to defaults');
  await app.waitFor(() => app.alertText(), 5000, 'the question again');
  assert.ok(app.savedState().settings.fontSize !== 13, 'a cancelled reset changes nothing');
  await app.acceptAlert();
  await app.waitFor(() => app.savedState().settings.fontSize === 13, 5000, 'defaults saved');
  assert.equal(app.savedState().settings.onboarded, true);
  assert.equal(await app.exists('.guide'), false);
});

test('opening and closing the modal views keeps every terminal; Escape closes the open modal', async () => {
  // Each terminal's root gets a mark; a terminal made anew would come in a new root, without one.
  await app.script(`
    window.__created = 0;
    document.querySelectorAll('[data-pane-alive] .terminal-shadow-host').forEach((e) => (e.__kept = true));
    new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) {
        if (n.nodeType !== 1) continue;
        const hosts = n.matches('.terminal-shadow-host') ? [n] : n.querySelectorAll('.terminal-shadow-host');
        for (const t of hosts) if (!t.__kept) window.__created++;
      }
    }).observe(document.body, { childList: true, subtree: true });`);

  await app.pressKeys(KEY.escape);
  await app.waitFor(async () => !(await app.exists('.settings-panel')), 5000, 'settings closed by Escape');

  await app.pressKeys(KEY.control, '/');
  await app.waitFor(() => app.exists('.shortcut-sheet'), 5000, 'cheat sheet');
  const sheet = await app.textOf('.shortcut-sheet');
  for (const part of ['Keyboard shortcuts', 'Everything Nolvi can do, at a glance', 'Navigation', 'Ctrl+Shift+B', 'Toggle sidebar',
    'Pane actions (mouse)', 'Kill pane']) {
    assert.ok(sheet.includes(part), `cheat sheet lacks ${JSON.stringify(part)}`);
  }
  assert.ok(!sheet.includes('⌘'), 'keys are shown with Linux names');
  await app.pressKeys(KEY.escape);
  await app.waitFor(async () => !(await app.exists('.shortcut-sheet')), 5000, 'cheat sheet closed by Escape');

  // The window functions open the views too; a click on the backdrop closes them.
  await app.script(`window.__nolvi_open_settings()`);
  await app.waitFor(() => app.exists('.settings-panel'), 5000, 'settings from the window function');
  await app.clickAt(await app.find('.modal-backdrop'), -600, -380);
  await app.waitFor(async () => !(await app.exists('.settings-panel')), 5000, 'settings closed by the backdrop');
  await app.script(`window.__nolvi_open_shortcuts()`);
  await app.waitFor(() => app.exists('.shortcut-sheet'), 5000, 'cheat sheet from the window function');
  await app.click(await app.find('.shortcut-sheet [title="Close (Esc)"]'));
  assert.equal(await app.exists('.shortcut-sheet'), false);

  assert.equal(await paneCount(), 1);
  assert.equal(await app.script(`return window.__created`), 0, 'no terminal was created again');
  assert.equal(await app.script(`return [...document.querySelectorAll('[data-pane-alive] .terminal-shadow-host')].every((e) => e.__kept)`), true);
});

test('Ctrl+Shift+B hides the sidebar and the strip offers " Nolvi" to bring it back', async () => {
  // The strip is a drag area: the breadcrumb, and the way back to the sidebar while it is hidden.
  const stripButtons = () => app.script(`return [...document.querySelectorAll('.title-strip button')].map((b) => b.textContent.trim())`);
  assert.deepEqual(await stripButtons(), []);
  await app.click(await app.find('.title-strip'));
  await app.pressKeys(KEY.control, KEY.shift, 'b');
  await app.waitFor(() => app.exists('.show-sidebar'), 5000, 'show-sidebar button');
  assert.equal(await app.script(`return document.querySelector('.show-sidebar').title`), 'Show sidebar (Ctrl+Shift+B)');
  assert.deepEqual(await stripButtons(), ['Nolvi']);
  await app.waitFor(() => app.savedState().sidebar_collapsed === true, 5000, 'collapsed saved');
  // Spawning while the sidebar is hidden leaves it hidden.
  await app.spawn('shell');
  assert.equal(await app.exists('.sidebar'), false);
  await app.click(await app.find('.title-strip'));
  await app.pressKeys(KEY.control, KEY.shift, 'B');
  await app.waitFor(async () => !(await app.exists('.show-sidebar')), 5000, 'sidebar back');
  await app.pressKeys(KEY.control, KEY.shift, 'b');
  await app.waitFor(() => app.exists('.show-sidebar'), 5000, 'hidden again');
  await app.click(await app.find('.show-sidebar'));
  await app.waitFor(async () => !(await app.exists('.show-sidebar')), 5000, 'the button brings it back');
});

/** The pane whose terminal has the keyboard, or null. */
const focusedPane = () => app.script(`return document.activeElement?.closest('[data-pane-alive]')?.getAttribute('data-pane-alive') ?? null`);
const focusTerminal = async (id) => {
  await app.click(await app.find(terminalOf(id)));
  await app.waitFor(async () => (await focusedPane()) === id, 5000, `the keyboard in ${id}`);
};
/** Runs `command` in the pane; it takes the terminal raw, so every byte typed reaches it as is. */
async function rawReader(id, command) {
  await app.runInPane(id, `stty raw -echo; ${command}; stty sane`);
  await app.waitFor(() => descendants(app.hostPid()).some((p) => p.name === 'head'), 10000, 'the reader');
}
/** What the reader got, once it has all it waited for. */
async function bytesOf(name) {
  await app.waitFor(() => !descendants(app.hostPid()).some((p) => p.name === 'head'), 10000, `${name} complete`);
  return [...readFileSync(join(home, name))];
}

test('with a terminal focused, every shortcut acts and sends its program nothing; the program keeps its own keys byte for byte', async () => {
  const [first, second] = await app.paneIds();
  const display = { env: { ...process.env, DISPLAY: app.display }, timeout: 3000 };
  // xclip stays behind to serve what it put on the clipboard: it must not hold the output pipe.
  const setClipboard = (text) => execFileSync('xclip', ['-selection', 'clipboard'], { ...display, input: text, stdio: ['pipe', 'ignore', 'ignore'] });
  const clipboard = () => execFileSync('xclip', ['-o', '-selection', 'clipboard'], display).toString();

  // Keys of readline, tmux, vim and Claude Code.
  await focusTerminal(first);
  await rawReader(first, 'head -c 7 > program-keys.bin');
  for (const key of ['b', 'u', 'y', 'f', 'r', 'w']) await app.pressKeys(KEY.control, key);
  await app.pressKeys(KEY.escape);
  assert.deepEqual(await bytesOf('program-keys.bin'), [0x02, 0x15, 0x19, 0x06, 0x12, 0x17, 0x1b]);
  assert.ok(await app.exists('.sidebar'));
  assert.equal(await app.exists('.modal-backdrop, .view-backdrop, .pane-search'), false);

  // A reader takes whatever reaches the program while the shortcuts are pressed.
  await rawReader(first, 'head -c 2 > leaked.bin');
  const views = [
    [[KEY.control, KEY.shift, 'f'], '.pane-search input'],
    [[KEY.control, KEY.shift, 's'], 'input[placeholder="Search across all Claude conversations…"]'],
    [[KEY.control, KEY.shift, 'h'], 'input[placeholder="Filter past conversations…"]'],
    [[KEY.control, KEY.shift, 'd'], '.view-panel.usage'],
    [[KEY.control, ','], '.settings-panel'],
    [[KEY.control, '/'], '.shortcut-sheet'],
  ];
  for (const [keys, view] of views) {
    await focusTerminal(first);
    await app.pressKeys(...keys);
    await app.waitFor(() => app.exists(view), 5000, view);
    await app.pressKeys(KEY.escape);
    await app.waitFor(async () => !(await app.exists(view)), 5000, `${view} closed`);
    // The field inside the terminal's own root gets the keyboard back, not just the root's host.
    await app.waitFor(() => app.script(`return terminalElements('[data-pane-alive="${first}"]', 'textarea')[0].getRootNode().activeElement?.tagName === 'TEXTAREA'`), 5000, `the keyboard back from ${view}`);
  }
  await focusTerminal(first);
  await app.pressKeys(KEY.control, KEY.shift, 'b');
  await app.waitFor(() => app.exists('.show-sidebar'), 5000, 'sidebar hidden');
  await app.pressKeys(KEY.control, KEY.shift, 'b');
  await app.waitFor(() => app.exists('.sidebar'), 5000, 'sidebar back');

  // Next and previous pane move the keyboard; the program sees no Tab.
  await focusTerminal(first);
  await app.pressKeys(KEY.control, KEY.tab);
  await app.waitFor(async () => (await focusedPane()) === second, 5000, 'the next pane');
  await app.pressKeys(KEY.control, KEY.shift, KEY.tab);
  await app.waitFor(async () => (await focusedPane()) === first, 5000, 'the previous pane');

  // Copy and paste.
  setClipboard('P');
  await app.pressKeys(KEY.control, KEY.shift, 'v');
  await app.typeKeys('k');
  assert.deepEqual(await bytesOf('leaked.bin'), [...Buffer.from('Pk')]);
  await app.runInPane(first, 'echo copy$((6*7))me');
  const row = await app.waitFor(
    () => app.script(`return terminalElements('[data-pane-alive="${first}"]', '.xterm-rows > div').find((r) => r.textContent.startsWith('copy42me'))?.getBoundingClientRect().toJSON()`),
    5000,
    'the line to copy',
  );
  await app.pointer([
    { type: 'pointerMove', x: Math.round(row.x + 20), y: Math.round(row.y + row.height / 2) },
    { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
    { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
  ]);
  await app.pressKeys(KEY.control, KEY.shift, 'c');
  await app.waitFor(() => clipboard() === 'copy42me', 5000, 'the copied word');

  // A new pane takes the keyboard; closing it asks first.
  await app.pressKeys(KEY.control, KEY.shift, 't');
  const added = await app.waitFor(async () => (await app.paneIds()).find((id) => id !== first && id !== second), 10000, 'a new pane');
  await app.waitFor(async () => (await focusedPane()) === added, 5000, 'the keyboard in the new pane');
  await app.typeKeys('echo $((5*5))-new > new-pane.txt' + KEY.enter);
  await app.waitFor(() => existsSync(join(home, 'new-pane.txt')), 10000, 'typed into the new pane');
  // Pressed and released after the question: input waits while a question is open.
  await app.perform([{ type: 'key', id: 'keyboard', actions: [KEY.control, KEY.shift, 'w'].map((value) => ({ type: 'keyDown', value })) }]);
  assert.match(await app.waitFor(() => app.alertText(), 5000, 'the question'), /^Kill ".*"\?$/);
  await app.acceptAlert();
  await app.driver.request('DELETE', '/actions');
  await app.waitFor(async () => (await app.paneIds()).length === 2, 10000, 'the pane closed');

  await focusTerminal(first);
  await app.pressKeys(KEY.control, KEY.shift, 'm');
  await app.waitFor(() => app.exists('.maximized-view'), 5000, 'maximized');
  await app.pressKeys(KEY.control, KEY.shift, 'm');
  await app.waitFor(async () => !(await app.exists('.maximized-view')), 5000, 'back to the grid');

  // Workspaces, forth and back, each time with a terminal focused where there is one.
  const activeWorkspace = () => app.textOf('.sb-workspace.active .sb-label');
  const firstWorkspace = await activeWorkspace();
  await app.click(await app.find('.sb-add'));
  const added2 = await app.waitFor(async () => (await activeWorkspace()) !== firstWorkspace && activeWorkspace(), 5000, 'a new workspace');
  await app.pressKeys(KEY.control, KEY.shift, KEY.pageUp);
  await app.waitFor(async () => (await activeWorkspace()) === firstWorkspace, 5000, 'the previous workspace');
  await app.waitFor(async () => (await focusedPane()) !== null, 5000, 'the keyboard in its active pane');
  await app.pressKeys(KEY.control, KEY.shift, KEY.pageDown);
  await app.waitFor(async () => (await activeWorkspace()) === added2, 5000, 'the next workspace');
  await app.pressKeys(KEY.control, KEY.shift, KEY.pageDown);
  await app.waitFor(async () => (await activeWorkspace()) === firstWorkspace, 5000, 'round to the first');
});

test('a drag on the title strip leaves the page working; the window commands answer', async () => {
  await app.dragTitleStrip();
  assert.deepEqual(await app.invoke('window_toggle_maximize'), { ok: null });
  assert.deepEqual(await app.invoke('window_toggle_maximize'), { ok: null });
  // The page still takes clicks after the move.
  await app.click(await app.find('.title-strip'));
  await app.pressKeys(KEY.control, '/');
  await app.waitFor(() => app.exists('.shortcut-sheet'), 5000, 'cheat sheet after the move');
  await app.click(await app.find('.shortcut-sheet [title="Close (Esc)"]'));
  assert.equal(await app.exists('.shortcut-sheet'), false);
});

test('a render error shows the boundary and "Retry" recovers', async () => {
  await app.script(`window.__nolvi_fail_render()`);
  await app.waitFor(() => app.exists('.render-error'), 5000, 'the boundary');
  assert.equal(await app.textOf('.render-error h2'), 'Nolvi render error');
  assert.match(await app.textOf('.render-error pre'), /render failure requested by the test driver/);
  await app.clickButton('Retry');
  await app.waitFor(async () => (await paneCount()) === 2, 10000, 'the interface again');
  assert.equal(await app.exists('.render-error'), false);
});

test('auto-tile turned off in the settings gives the manual view at once, and after a restart', async () => {
  await app.script(`window.__nolvi_open_settings()`);
  await app.waitFor(() => app.exists('.settings-panel'), 5000, 'settings');
  const toggle = await app.find('.settings-toggle');
  assert.equal(await app.script(`return document.querySelector('.settings-toggle').getAttribute('aria-checked')`), 'true');
  await app.click(toggle);
  await app.waitFor(() => app.savedState().settings.defaultAutoTile === false, 5000, 'auto-tile off saved');
  // "Changes apply instantly".
  await app.waitFor(() => app.exists('.mosaic-window [title="Split right"]'), 5000, 'the manual view at once');

  await restart();
  await app.waitFor(() => app.exists('.mosaic-window [title="Split right"]'), 30000, 'the manual view with its split button');
});
