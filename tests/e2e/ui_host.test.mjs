// Sessions outlive the window: they run in the user's session host, which
// the window only attaches to. Closing the window (after the first-time
// question), killing it and the restart after an update leave the shell and
// its output in place for the next window; a host that dies tells its panes,
// which start again; Quit ends every session.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { App, KEY, NOLVI_BIN, appEnv, childProcesses, hostPids, makeHome, sleep, stateFile, terminalOf } from './harness.mjs';

const env = { SHELL: '/bin/bash' };
let home;
let app;
let pane;
let shell;

const run = () => join(home, 'run');
const shellPid = () => Number(readFileSync(join(home, 'shell.pid'), 'utf8'));
const alive = (pid) => existsSync(`/proc/${pid}`) && !/^\d+ \(.*\) [ZX]/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));

/**
 * Speaks the host protocol through `program --stdio` in the test's home:
 * sends `lines` (after a hello) and answers every line received until the
 * last call is answered.
 */
async function talkToHost(program, calls) {
  const child = spawn(program, ['--stdio'], { env: appEnv(home, { DISPLAY: ':0' }), stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const received = [];
  const done = new Promise((resolve) => {
    lines.on('line', (line) => {
      const message = JSON.parse(line);
      received.push(message);
      if (message.id === calls.length) resolve();
    });
  });
  child.stdin.write(JSON.stringify({ hello: { protocol: 1, program: 'test', version: 'test' } }) + '\n');
  calls.forEach(([cmd, args], i) => child.stdin.write(JSON.stringify({ id: i + 1, cmd, args }) + '\n'));
  await done;
  child.stdin.end();
  await new Promise((r) => child.once('exit', r));
  return received;
}

/** The next window on the same home, attaching to the sessions the last one left. */
async function nextWindow() {
  await app.close({ keepHome: true, keepSessions: true });
  app = await App.start({ home, env });
}

before(async () => {
  home = makeHome();
  app = await App.start({ home, env });
});

after(async () => {
  await app?.close();
});

test('closing the window asks once, keeps the shell running, and the next window shows it with its output', async () => {
  pane = await app.spawn('shell');
  // More output than a screen needs, more than the newest part the next window
  // asks for first: it draws its screen first and its history after.
  await app.runInPane(pane, "echo $$ > ~/shell.pid; seq -f 'history %g' 1 9000 | sed 's/$/ ....................................../'; echo before-$((6*7))");
  await app.waitForLine(pane, 'before-42');
  shell = shellPid();
  const host = app.hostPid();
  assert.deepEqual(childProcesses(host).map((p) => p.pid), [shell]);

  // Taken before: once the question is answered, the window may be gone at once.
  const window = app.appPid();
  app.requestClose();
  await app.waitFor(() => app.alertText().catch(() => null), 10000, 'the question');
  assert.match(await app.alertText(), /^Keep sessions running\?\n1 session is running\. Keep it running in the background/);
  await app.acceptAlert();
  await app.waitFor(() => !alive(window), 10000, 'the window gone');
  assert.equal(app.savedState().settings.whenClosing, 'keep');
  assert.ok(alive(shell), 'the shell runs on');

  await nextWindow();
  await app.waitFor(async () => (await app.paneIds()).includes(pane), 15000, 'the same pane');
  await app.waitForLine(pane, 'before-42');
  // Once the history has taken the screen's place, the scroll bar stands at
  // the bottom with the last screen, and the wheel reaches the first line.
  await app.waitFor(() => app.script(`return performance.getEntriesByName('nolvi:history').length > 0`), 20000, 'the history drawn');
  const inPane = (css) => `terminalElements('[data-pane-alive="${pane}"]', '${css}')`;
  const rows = () => app.script(`return ${inPane('.xterm-rows > div')}.map((row) => row.textContent.trim())`);
  const scroll = () =>
    app.script(`const [v] = ${inPane('.xterm-viewport')}; return { top: v.scrollTop, height: v.scrollHeight, shown: v.clientHeight }`);
  await sleep(300); // a frame or two for the swapped terminal to draw
  const atSwap = await scroll();
  assert.ok((await rows()).includes('before-42'), 'the last screen shown');
  assert.ok(atSwap.height > 20 * atSwap.shown, `the history in the scroll range (${JSON.stringify(atSwap)})`);
  assert.ok(atSwap.height - atSwap.shown - atSwap.top < 30, `the scroll bar at the bottom (${JSON.stringify(atSwap)})`);
  await app.waitFor(
    async () => {
      await app.wheel(await app.find(terminalOf(pane)), -100000);
      return (await rows()).some((row) => /^history 1 \.+$/.test(row));
    },
    20000,
    'the first line of the history, scrolled to with the wheel',
  );
  assert.deepEqual(hostPids(run()), [host]);
  assert.deepEqual(childProcesses(host).map((p) => p.pid), [shell], 'nothing started twice');
  // The window opened ready to type in: the active pane has the keyboard, no click needed.
  await app.typeKeys('echo after-$((6*7))' + KEY.enter);
  await app.waitForLine(pane, 'after-42');
});

test('a window killed, or restarted after an update, leaves the session to the next one', async () => {
  process.kill(app.appPid(), 'SIGKILL');
  await nextWindow();
  await app.waitFor(async () => (await app.paneIds()).includes(pane), 15000, 'the same pane');
  await app.waitForLine(pane, 'after-42');
  assert.ok(alive(shell));

  // The update's restart replaces the window's program in place; the new one
  // attaches and saves its state again, naming the same session.
  const window = app.appPid();
  const saved = statSync(stateFile(home)).mtimeMs;
  await app.invoke('app_restart').catch(() => undefined);
  await app.waitFor(() => statSync(stateFile(home)).mtimeMs > saved, 20000, 'the restarted window saving');
  await sleep(500);
  assert.equal(app.appPid(), window, 'the same process, restarted');
  assert.deepEqual(app.savedState().sessions.map((s) => s.id), [pane]);
  assert.deepEqual(childProcesses(app.hostPid()).map((p) => p.pid), [shell], 'nothing started twice');
  process.kill(window, 'SIGKILL');
  await nextWindow();
  await app.waitForLine(pane, 'after-42');
});

test('a host that dies tells its panes, which start again', async () => {
  process.kill(app.hostPid(), 'SIGKILL');
  const said = await app.waitFor(() => app.textOf(`[data-pane-alive="${pane}"] .pane-exit-bar`), 10000, 'the pane saying so');
  assert.match(said, /^Session ended: the session host stopped/);
  await app.waitForLine(pane, 'after-42'); // the last screen stays
  await app.clickButton('Restart');
  const fresh = await app.waitFor(async () => (await app.paneIds()).find((id) => id !== pane), 15000, 'a new session in its place');
  assert.deepEqual(await app.paneIds(), [fresh]);
  await app.runInPane(fresh, 'echo again-$((6*7))');
  await app.waitForLine(fresh, 'again-42');
  pane = fresh;
});

test('Quit asks, then ends every session and the host with them', async () => {
  await app.clickButton('Quit');
  await app.waitFor(() => app.alertText().catch(() => null), 10000, 'the confirmation');
  assert.equal(await app.alertText(), 'End 1 session and quit Nolvi?');
  await app.acceptAlert();
  await app.waitFor(() => hostPids(run()).length === 0, 15000, 'the host gone');
  // The pane stays saved: the next start starts it again, as after a reboot.
  assert.deepEqual(app.savedState().sessions.map((s) => s.id), [pane]);
});

test('a window of a newer version takes the sessions of an older host over, live', async () => {
  // As an update leaves it: a host of the version before, running a shell.
  const script = 'echo $$ > ~/older.pid; echo older-$((6*7)); exec cat';
  const received = await talkToHost(join(dirname(NOLVI_BIN), 'nolvi-host-previous'), [
    ['pty_spawn', { label: 'older', cwd: home, command: 'sh', args: ['-c', script], rows: 24, cols: 80 }],
  ]);
  // The shell's first output may come before the answer.
  const spawned = received.find((message) => message.id === 1);
  assert.ok(spawned.ok, JSON.stringify(spawned));
  const older = spawned.ok.id;
  await app.close({ keepHome: true, keepSessions: true });
  await sleep(300);
  const [oldHost] = hostPids(run());
  const child = Number(readFileSync(join(home, 'older.pid'), 'utf8'));

  app = await App.start({ home, env });
  await app.waitFor(async () => (await app.paneIds()).includes(older), 15000, 'the older host\'s session');
  await app.waitForLine(older, 'older-42');
  assert.ok(!alive(oldHost), 'the older host is gone');
  assert.ok(alive(child));
  assert.equal(Number(readFileSync(join(home, 'older.pid'), 'utf8')), child, 'the shell is the same, not started again');
  await app.runInPane(older, 'typed-after');
  await app.waitFor(async () => (await app.terminalLines(older)).filter((l) => l === 'typed-after').length === 2, 10000, 'its echo');
});
