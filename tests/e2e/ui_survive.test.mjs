// Sessions outlive what happens to the page and to their programs: a crashed
// web process comes back with the same live sessions, a program missing from
// PATH keeps its pane and conversation until Retry, the page offers no Reload,
// and an unreadable state file is kept and reported until the user starts fresh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App, childProcesses, descendants, makeHome, putFile, putProgram, recordingProgram, sleep, stateFile, writeState } from './harness.mjs';

const CONVERSATION = '6f1c2f4e-3d0b-4e7a-9c55-0a1b2c3d4e5f';

let home;
let app;

/** Menus shown on the X server (tooltips, which hovering opens, do not count). */
function windowCount() {
  const x = (cmd, args) => execFileSync(cmd, [...args, '-display', app.display], { encoding: 'utf8' });
  const ids = x('xwininfo', ['-root', '-children']).match(/^\s+0x[0-9a-f]+(?= )/gm) ?? [];
  return ids.filter((id) => {
    const type = x('xprop', ['-id', id.trim(), '_NET_WM_WINDOW_TYPE']);
    return /MENU/.test(type) && /IsViewable/.test(x('xwininfo', ['-id', id.trim()]));
  }).length;
}

/** A real right-click of the X server's pointer (WebDriver's reaches the page only, never its native menu). */
async function rightClick(css) {
  const [x, y] = await app.script(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]`,
    [css],
  );
  xdotool('mousemove', '--sync', String(x), String(y), 'click', '3');
}

const xdotool = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: app.display } });

/** The screen's pixels in [x, y, width, height]. */
function screenArea([x, y, width, height]) {
  return execFileSync('import', ['-window', 'root', '-display', app.display, '-crop', `${width}x${height}+${x}+${y}`, 'rgb:-']);
}

const shellId = async () => (await app.invoke('pty_list')).ok.find((s) => s.command === '/bin/bash')?.id;
const screenText = async (id) => (await app.terminalLines(id)).join('\n');

before(async () => {
  home = makeHome();
  // A conversation with a transcript, so that starting it again resumes it.
  const project = join(home, '.claude', 'projects', home.replace(/[/:\\]/g, '-'));
  putFile(join(project, `${CONVERSATION}.jsonl`), '{"type":"user","message":{"content":"hello"}}\n');
  writeState(home, {
    sessions: [
      { label: 'box', cwd: home, kind: 'shell', color: null, workspace_id: null },
      { label: 'agent', cwd: home, kind: 'claude', claude_session_id: CONVERSATION, color: '#9ece6a', workspace_id: null },
    ],
  });
  // No claude anywhere on the children's search path yet.
  app = await App.start({ home, env: { SHELL: '/bin/bash' } });
});

after(async () => {
  await app?.close();
});

test('a program missing from PATH keeps its pane, saying why, and its conversation in the saved state', async () => {
  await app.waitFor(
    () => app.script(`return document.querySelector('.start-failed')?.innerText ?? ''`).then((t) => t.includes('claude: not found on PATH') && t),
    20000,
    'the pane of the missing program',
  );
  await app.waitFor(() => app.savedSession('claude')?.claude_session_id === CONVERSATION, 10000, 'the saved conversation');
  assert.equal(app.savedSession('claude').label, 'agent');
  assert.equal(app.savedSession('claude').color, '#9ece6a');
});

test('the page offers no menu of its own outside text fields', async () => {
  const before = windowCount();
  await rightClick('.title-strip');
  await sleep(500);
  assert.equal(windowCount(), before, 'a menu opened on the workspace');

  // The same check sees the menu that text fields keep (Cut, Copy, Paste).
  await app.script(`const f = document.createElement('input'); f.id = 'probe-field'; f.value = 'x';
    f.style.cssText = 'position:fixed;left:300px;top:300px;z-index:99'; document.body.appendChild(f);`);
  await rightClick('#probe-field');
  await app.waitFor(() => windowCount() > before, 5000, 'the text field menu');
  xdotool('key', 'Escape');
  await app.script(`document.getElementById('probe-field').remove()`);
});

test('Retry starts the program once it is on PATH, resuming its conversation', async () => {
  putProgram(home, 'claude', recordingProgram('claude'));
  await app.clickButton('Retry');
  await app.waitFor(() => existsSync(join(home, 'claude-args.log')), 15000, 'claude started');
  assert.match(readFileSync(join(home, 'claude-args.log'), 'utf8'), new RegExp(`--resume ${CONVERSATION}`));
  const claude = (await app.invoke('pty_list')).ok.find((s) => s.command === 'claude');
  await app.waitFor(async () => (await screenText(claude.id)).includes('claude stand-in ready'), 10000, 'its output');
  assert.equal(await app.script(`return document.querySelectorAll('.start-failed').length`), 0);
  assert.equal((await app.invoke('pty_list')).ok.length, 2);
  await app.waitFor(() => app.savedSession('claude')?.id === claude.id, 10000, 'the saved session');
  assert.equal(app.savedSession('claude').claude_session_id, CONVERSATION);
});

// WebDriver's session ends with the web process, so what follows the crash
// is seen as a user sees it: on the screen, and through the keyboard.
test('a crashed web process comes back with the same sessions and their output, answering none of it again', async () => {
  const id = await app.waitFor(shellId, 15000, 'the shell session');
  const shellPid = childProcesses(app.hostPid()).find((p) => p.name === 'bash')?.pid;
  await app.waitFor(() => app.hasTerminal(id), 10000, 'terminal');
  await app.script(`terminalElements('[data-pane-alive="${id}"]', '.xterm-helper-textarea')[0].focus()`);
  await app.typeKeys('echo $((6*7))-before\uE007');
  await app.waitFor(async () => (await screenText(id)).includes('42-before'), 10000, 'output before the crash');
  // The first two rows: the command and what it printed.
  const rows = await app.script(
    `const rows = terminalElements('[data-pane-alive="${id}"]', '.xterm-rows > div').slice(0, 2).map((r) => r.getBoundingClientRect());
     const host = document.querySelector('[data-pane-alive="${id}"]').getBoundingClientRect();
     return [Math.ceil(host.left), Math.ceil(rows[0].top), Math.floor(host.width * 0.6), Math.floor(rows[1].bottom - rows[0].top)]`,
  );
  const before = screenArea(rows);
  // A question to the terminal, answered once (and swallowed), then a program
  // that records whatever reaches it as typed, byte by byte.
  await app.typeKeys(`printf '\\033[c'; read -rs -d c; stty -icanon; cat -v > stray.txt\uE007`);
  await app.waitFor(() => descendants(app.hostPid()).some((p) => p.name === 'cat'), 10000, 'cat waiting for input');

  const appPid = app.appPid();
  const hostPid = app.hostPid();
  const childrenBefore = childProcesses(hostPid);
  const web = descendants(appPid).find((p) => p.name.startsWith('WebKitWebProces'));
  assert.ok(web, 'the web process');
  process.kill(web.pid, 'SIGKILL');

  await app.waitFor(
    () => descendants(appPid).some((p) => p.name.startsWith('WebKitWebProces') && p.pid !== web.pid),
    15000,
    'a new web process',
  );
  // The terminal shows the same rows again, where they were.
  await app.waitFor(() => screenArea(rows).equals(before), 20000, 'the output from before the crash');
  // The same sessions, no process more or less.
  const childrenAfter = childProcesses(hostPid);
  assert.deepEqual(childrenAfter.map((p) => p.pid).sort(), childrenBefore.map((p) => p.pid).sort());
  assert.ok(childrenAfter.some((p) => p.pid === shellPid));

  // Typing reaches the same program. Without a window manager the window gets
  // the keyboard only when given it.
  const window = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Nolvi$'], {
    env: { ...process.env, DISPLAY: app.display },
    encoding: 'utf8',
  }).split('\n')[0];
  const stray = join(home, 'stray.txt');
  // The page may still be placing the other pane, which takes the focus: try again then.
  const typed = () => readFileSync(stray, 'utf8').includes('z');
  for (let attempt = 0; attempt < 5 && !typed(); attempt++) {
    xdotool('windowfocus', '--sync', window);
    // Without --sync: it waits for a move, and there is none when the pointer is already there.
    xdotool('mousemove', String(rows[0] + 40), String(rows[1] + 200), 'click', '1');
    xdotool('type', 'z');
    await app.waitFor(typed, 3000, 'typing after the crash').catch(() => false);
  }
  // The replayed question was drawn again, before the key, but not answered
  // again: the program got only what was typed (a retry may have typed twice).
  assert.match(readFileSync(stray, 'utf8'), /^z+$/);

  process.kill(descendants(hostPid).find((p) => p.name === 'cat').pid, 'SIGTERM');
  xdotool('type', '--delay', '20', 'echo $((7*7))-after > after.txt');
  xdotool('key', 'Return');
  await app.waitFor(() => existsSync(join(home, 'after.txt')), 8000, 'typing into the shell');
  assert.equal(readFileSync(join(home, 'after.txt'), 'utf8'), '49-after\n');
});

test('an unreadable state file is reported and kept until the user starts fresh', async () => {
  const other = makeHome();
  writeState(other, {});
  const unreadable = Buffer.from([0xff, 0xfe, 0x7b, 0x7d]);
  writeFileSync(stateFile(other), unreadable);
  const second = await App.start({ home: other, env: { SHELL: '/bin/bash' } });
  try {
    const text = await second.waitFor(
      () => second.script(`return document.querySelector('.state-file-banner')?.innerText ?? ''`),
      20000,
      'the banner',
    );
    assert.match(text, /could not be read/);
    assert.match(text, /stream did not contain valid UTF-8/);
    assert.ok(text.includes(stateFile(other)), text);
    await sleep(300);
    assert.deepEqual(readFileSync(stateFile(other)), unreadable);

    await second.clickButton('Start fresh');
    await second.waitFor(() => second.script(`return !document.querySelector('.state-file-banner')`), 10000, 'the banner gone');
    await second.waitFor(() => existsSync(stateFile(other)) && JSON.parse(readFileSync(stateFile(other), 'utf8')), 10000, 'a saved state');
    const folder = join(stateFile(other), '..');
    const aside = readdirSync(folder).filter((name) => name.startsWith('state.json.unreadable-'));
    assert.equal(aside.length, 1);
    assert.deepEqual(readFileSync(join(folder, aside[0])), unreadable);
  } finally {
    await second.close();
  }
});
