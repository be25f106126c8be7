// What programs in a pane can do to the window: copy with OSC 52, set a
// title and a progress bar, show links that open with the desktop's opener;
// and the Shift+Enter key of Claude panes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { App, KEY, fileLines, makeHome, putFile, putProgram, stateFile, terminalOf } from './harness.mjs';

// Prints every byte it reads, in hex, as "[1b]".
const CLAUDE = `#!/bin/sh
stty raw -echo
printf 'raw input: '
while :; do printf '[%s]' $(dd bs=1 count=1 2>/dev/null | od -An -tx1); done
`;
// Stands in for the desktop's opener: records what it was asked to open.
const XDG_OPEN = `#!/bin/sh
printf '%s\\n' "$@" >> "$HOME/opened.log"
`;

let home;
let app;
let shell;

const opened = () => fileLines(join(home, 'opened.log'));
const toolbar = (id) => `[data-pane-cell="${id}"] .pane-toolbar`;
const runInShell = (command) => app.runInPane(shell, command);

/** Moves the pointer over the start of the terminal row that begins with `start`, then optionally clicks. */
async function pointAtRow(id, start, click) {
  const row = await app.waitFor(
    () =>
      app.script(
        `const rows = terminalElements('[data-pane-alive="' + arguments[0] + '"]', '.xterm-rows > div');
         const row = rows.find((r) => r.textContent.replace(/\\u00a0/g, ' ').startsWith(arguments[1]));
         if (!row) return null;
         const box = row.getBoundingClientRect();
         return { x: Math.round(box.left + 12), y: Math.round(box.top + box.height / 2) };`,
        [id, start],
      ),
    10000,
    `a row starting with ${start}`,
  );
  // The rows take no pointer events themselves: aim at their place in the window.
  const actions = [
    { type: 'pointerMove', origin: 'viewport', x: row.x, y: row.y },
    { type: 'pause', duration: 300 },
    ...(click ? [{ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] : []),
  ];
  await app.pointer(actions);
}

before(async () => {
  home = makeHome();
  putProgram(home, 'claude', CLAUDE);
  putFile(join(home, 'bin/xdg-open'), XDG_OPEN, 0o755);
  app = await App.start({ home, env: { SHELL: '/bin/bash', PATH: `${join(home, 'bin')}:${process.env.PATH}` } });
  shell = await app.spawn('shell');
  await app.waitFor(async () => (await app.terminalLines(shell)).some((line) => /[$#]$/.test(line)), 15000, 'a prompt');
});

after(async () => {
  await app?.close();
});

test('without a GPU the terminal draws with the DOM renderer', async () => {
  assert.deepEqual(await app.invoke('gpu_rendering'), { ok: false });
  assert.equal(await app.script(`return terminalElements('[data-pane-alive]', '.xterm-screen canvas').length`), 0);
  assert.ok(await app.script(`return terminalElements('[data-pane-alive]', '.xterm-rows').length > 0`));
});

test('OSC 52 from a program puts its text on the X clipboard', async () => {
  // "nolvi copied ⏵" in Base64.
  const payload = Buffer.from('nolvi copied ⏵').toString('base64');
  await runInShell(`printf '\\033]52;c;${payload}\\a'`);
  const clipboard = await app.waitFor(() => {
    try {
      return execFileSync('xclip', ['-o', '-selection', 'clipboard'], { env: { ...process.env, DISPLAY: app.display }, timeout: 3000 }).toString('utf8');
    } catch {
      return null;
    }
  }, 10000, 'clipboard text');
  assert.equal(clipboard, 'nolvi copied ⏵');
});

test('OSC 0 shows the program title beside the label, unsaved; OSC 9;4 draws progress', async () => {
  const label = await app.textOf(`${toolbar(shell)} .pane-label`);
  await runInShell(`printf '\\033]0;build: step 3\\a\\033]9;4;1;40\\a'`);
  await app.waitFor(async () => (await app.textOf(`${toolbar(shell)} .pane-subtitle`)) === 'build: step 3', 10000, 'subtitle');
  assert.equal(await app.textOf(`${toolbar(shell)} .pane-label`), label);
  assert.equal(await app.script(`return document.querySelector(arguments[0]).getAttribute('aria-valuenow')`, [`${toolbar(shell)} .pane-progress`]), '40');
  assert.ok(!readFileSync(stateFile(home), 'utf8').includes('build: step 3'));

  await runInShell(`printf '\\033]9;4;0\\a'`);
  await app.waitFor(async () => (await app.script(`return document.querySelector(arguments[0])`, [`${toolbar(shell)} .pane-progress`])) === null, 10000, 'progress gone');
});

test('links open with the desktop opener for http, https and mailto only', async () => {
  for (const url of ['javascript:alert(1)', 'file:///etc/passwd', '--help', 'https://example.com/a b']) {
    assert.deepEqual(await app.invoke('open_link', { url }), { err: 'open_link: only http, https and mailto links open' }, url);
  }
  assert.deepEqual(await app.invoke('open_link', { url: 'mailto:someone@example.com' }), { ok: null });
  await app.waitFor(() => opened().includes('mailto:someone@example.com'), 5000, 'the mailto link opened');

  await runInShell(`clear; printf '\\033]8;;https://example.com/osc8\\ahyperlink here\\033]8;;\\a\\n\\033]8;;javascript:alert(1)\\abad link here\\033]8;;\\a\\nhttps://example.com/plain\\n'`);
  await pointAtRow(shell, 'hyperlink here', false);
  await app.waitFor(async () => (await app.textOf(`[data-pane-alive="${shell}"] .pane-link-target:not([hidden])`)) === 'https://example.com/osc8', 5000, 'hover target');
  await pointAtRow(shell, 'hyperlink here', true);
  await pointAtRow(shell, 'bad link here', true);
  await pointAtRow(shell, 'https://example.com/plain', true);
  await app.waitFor(() => opened().includes('https://example.com/plain'), 5000, 'the plain address opened');
  assert.deepEqual(opened(), ['mailto:someone@example.com', 'https://example.com/osc8', 'https://example.com/plain']);
});

test('Shift+Enter sends ESC CR in a Claude pane; Enter stays CR', async () => {
  const claude = await app.spawn('claude');
  await app.waitFor(async () => (await app.terminalLines(claude)).some((l) => l.includes('raw input:')), 15000, 'stand-in ready');
  await app.click(await app.find(terminalOf(claude)));
  await app.typeKeys(KEY.enter, [KEY.shift]);
  await app.typeKeys('x' + KEY.enter);
  await app.waitFor(async () => (await app.terminalLines(claude)).join('').includes('[1b][0d][78][0d]'), 10000, 'ESC CR, then x CR');
  assert.ok(!(await app.terminalLines(claude)).join('').includes('[0d][0d]'), 'Shift+Enter sent nothing else');

  // In a shell Shift+Enter is Enter.
  await app.click(await app.find(terminalOf(shell)));
  await app.typeKeys('echo shift-$((40+2))');
  await app.typeKeys(KEY.enter, [KEY.shift]);
  await app.waitForLine(shell, 'shift-42', 10000);
});

test('each terminal opens in a shadow root of its own, which takes the one shared terminal style', async () => {
  const look = await app.script(`
    const roots = [...document.querySelectorAll('[data-pane-alive] .terminal-shadow-host')].map((host) => host.shadowRoot);
    const [root] = roots;
    const viewport = root.querySelector('.xterm-viewport');
    return {
      roots: roots.length,
      shared: roots.every((r) => r.adoptedStyleSheets.length === 1 && r.adoptedStyleSheets[0] === root.adoptedStyleSheets[0]),
      outside: document.querySelectorAll('.xterm').length,
      field: getComputedStyle(root.querySelector('.xterm-helper-textarea')).opacity,
      viewport: getComputedStyle(viewport).backgroundColor,
      // The page's slim scroll bar, not the toolkit's overlay one, which takes no room.
      scrollBar: viewport.offsetWidth - viewport.clientWidth,
    };`);
  assert.deepEqual(look, { roots: 2, shared: true, outside: 0, field: '0', viewport: 'rgb(11, 13, 18)', scrollBar: 10 });
});
