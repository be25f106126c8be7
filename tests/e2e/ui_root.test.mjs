// The application root in the real window: the first-run guide, the settings
// panel applied live, the shortcuts, the modal views and the error boundary.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { App, ELEMENT, KEY, makeHome } from './harness.mjs';

const env = { SHELL: '/bin/bash' };
let home;
let app;

const paneCount = () => app.script(`return document.querySelectorAll('[data-pane-alive] .xterm').length`);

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
  assert.match(await app.textOf('.guide'), /Ctrl\+F searches inside a pane/);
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

  const fontSize = () => app.script(`return getComputedStyle(document.querySelector('[data-pane-alive] .xterm-rows')).fontSize`);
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
  const family = await app.script(`return getComputedStyle(document.querySelector('[data-pane-alive] .xterm-rows')).fontFamily`);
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
  // Each terminal element gets a mark; a terminal made anew would lack it.
  await app.script(`
    window.__created = 0;
    document.querySelectorAll('[data-pane-alive] .xterm').forEach((e) => (e.__kept = true));
    new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) {
        if (n.nodeType !== 1) continue;
        for (const t of n.matches('.xterm') ? [n] : n.querySelectorAll('.xterm')) if (!t.__kept) window.__created++;
      }
    }).observe(document.body, { childList: true, subtree: true });`);

  await app.pressKeys(KEY.escape);
  await app.waitFor(async () => !(await app.exists('.settings-panel')), 5000, 'settings closed by Escape');

  await app.pressKeys(KEY.control, '/');
  await app.waitFor(() => app.exists('.shortcut-sheet'), 5000, 'cheat sheet');
  const sheet = await app.textOf('.shortcut-sheet');
  for (const part of ['Keyboard shortcuts', 'Everything Nolvi can do, at a glance', 'Navigation', 'Ctrl+B', 'Toggle sidebar',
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
  assert.equal(await app.script(`return [...document.querySelectorAll('[data-pane-alive] .xterm')].every((e) => e.__kept)`), true);
});

test('Ctrl+B hides the sidebar and the strip offers " Nolvi" to bring it back', async () => {
  // The strip is a drag area: the breadcrumb, and the way back to the sidebar while it is hidden.
  const stripButtons = () => app.script(`return [...document.querySelectorAll('.title-strip button')].map((b) => b.textContent.trim())`);
  assert.deepEqual(await stripButtons(), []);
  await app.click(await app.find('.title-strip'));
  await app.pressKeys(KEY.control, 'b');
  await app.waitFor(() => app.exists('.show-sidebar'), 5000, 'show-sidebar button');
  assert.equal(await app.script(`return document.querySelector('.show-sidebar').title`), 'Show sidebar (Ctrl+B)');
  assert.deepEqual(await stripButtons(), ['Nolvi']);
  await app.waitFor(() => app.savedState().sidebar_collapsed === true, 5000, 'collapsed saved');
  // Spawning while the sidebar is hidden leaves it hidden.
  await app.spawn('shell');
  assert.equal(await app.exists('.sidebar'), false);
  await app.click(await app.find('.title-strip'));
  await app.pressKeys(KEY.control, 'B');
  await app.waitFor(async () => !(await app.exists('.show-sidebar')), 5000, 'sidebar back');
  await app.pressKeys(KEY.control, 'b');
  await app.waitFor(() => app.exists('.show-sidebar'), 5000, 'hidden again');
  await app.click(await app.find('.show-sidebar'));
  await app.waitFor(async () => !(await app.exists('.show-sidebar')), 5000, 'the button brings it back');
});

test('a drag on the title strip leaves the page working; the window commands answer', async () => {
  const strip = await app.find('.title-strip');
  await app.pointer([
    { type: 'pointerMove', origin: { [ELEMENT]: strip }, x: 0, y: 0 },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerMove', origin: 'pointer', x: 40, y: 20 },
    { type: 'pointerUp', button: 0 },
  ]);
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
