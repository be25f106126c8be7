// The window under Wayland compositors instead of X: weston's headless back
// end with a session bus of the test's own; weston with no screen, where the
// window gets no frame callbacks at all, as a hidden window on many desktops;
// sway's headless back end, whose seat takes keys and holds a clipboard.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { accessSync, constants, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { App, NOLVI_BIN, sleep, terminalOf } from './harness.mjs';

/** What makes GTK pick its back end, as the app's process has it. */
function displayVariables(pid) {
  const env = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
  return env.filter((entry) => /^(DISPLAY|WAYLAND_DISPLAY|GDK_BACKEND)=/.test(entry)).sort();
}

/** Starts a shell pane, runs a command in it and waits for its answer to be drawn. */
async function drawsShellOutput(app) {
  const shell = await app.spawn('shell');
  await app.runInPane(shell, 'echo $((6*7))-drawn');
  await app.waitForLine(shell, '42-drawn', 20000);
}

/** A session bus of the test's own; answers the daemon and its address. */
async function startBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let text = '';
  const address = await new Promise((res, rej) => {
    daemon.stdout.on('data', (d) => {
      text += d;
      if (text.includes('\n')) res(text.trim());
    });
    daemon.once('exit', (code) => rej(new Error(`dbus-daemon exited with ${code}`)));
  });
  return { daemon, address };
}

describe("under weston's headless back end", () => {
  let app;
  let bus;
  before(async () => {
    bus = await startBus();
    app = await App.start({ display: 'weston', env: { SHELL: '/bin/sh', DBUS_SESSION_BUS_ADDRESS: bus.address } });
  });
  after(async () => {
    await app?.close();
    bus?.daemon.kill();
  });

  test('the window starts on Wayland with nothing forcing the back end', async () => {
    assert.equal(await app.title(), 'Nolvi');
    assert.deepEqual(displayVariables(app.appPid()), [`WAYLAND_DISPLAY=${app.wayland}`]);
  });

  test('a pane draws what its shell prints, and the screen can be captured', async () => {
    await drawsShellOutput(app);
    const file = join(app.home, 'screen.png');
    app.captureScreen(file);
    // A PNG's header holds its width and height: the whole screen.
    const png = readFileSync(file);
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1400, 900]);
  });

  test("GTK's own move request and maximize work on the compositor", async () => {
    await app.dragTitleStrip();
    const size = () => app.script('return [window.innerWidth, window.innerHeight]');
    const before = await size();
    assert.deepEqual(await app.invoke('window_toggle_maximize'), { ok: null });
    // The screen is 1400 wide; weston's panel takes some of its height.
    await app.waitFor(async () => (await size())[0] === 1400, 5000, 'the window maximized');
    assert.deepEqual(await app.invoke('window_toggle_maximize'), { ok: null });
    await app.waitFor(async () => (await size()).join() === before.join(), 5000, 'the window restored');
  });

  test('a notification from the page reaches the notification service on the session bus', async () => {
    const service = spawn('/usr/bin/python3', [fileURLToPath(new URL('notification_service.py', import.meta.url))], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let lines = '';
    service.stdout.on('data', (d) => (lines += d));
    try {
      await app.waitFor(() => lines.startsWith('ready\n'), 5000, 'the stand-in service');
      assert.equal(await app.script(`return Notification.permission`), 'granted');
      await app.script(`new Notification('Build finished', { body: 'pane 3 is waiting' })`);
      await app.waitFor(() => lines.includes('{"summary": "Build finished", "body": "pane 3 is waiting"}'), 5000, 'the notification');
    } finally {
      service.kill();
    }
  });

  test('the yes/no question and the folder chooser appear and answer', async () => {
    for (const { command, args, shown, answer, expected } of [
      { command: 'dialog_ask', args: { title: 'Close', question: 'Close this pane?' }, shown: 'Close\nClose this pane?', expected: true },
      { command: 'dialog_open_folder', args: {}, shown: 'Choose a folder', answer: '/tmp', expected: '/tmp' },
    ]) {
      await app.script(`window.__answer = window.__nolvi_bridge.invoke(arguments[0], arguments[1])`, [command, args]);
      assert.equal(await app.waitFor(() => app.alertText(), 5000, `the ${command} dialog`), shown);
      if (answer) await app.driver.request('POST', '/alert/text', { text: answer });
      await app.acceptAlert();
      assert.equal(await app.run(`return await window.__answer;`), expected);
    }
  });

  test('a second launch hands over to the first window and exits 0', async () => {
    assert.deepEqual(await app.secondLaunch(['--some', 'args']), { code: 0, signal: null });
    assert.equal((await app.windowHandles()).length, 1);
  });
});

describe('under a compositor that sends the window no frames', () => {
  let app;
  before(async () => {
    app = await App.start({ display: 'weston-no-output', env: { SHELL: '/bin/sh' } });
  });
  after(async () => {
    await app?.close();
  });

  test('a pane still draws what its shell prints', () => drawsShellOutput(app));
});

/**
 * wlroots hands key maps to clients through POSIX shared memory: where the
 * compositor's user cannot write /dev/shm (a chroot whose /dev was bound
 * without the tmpfs mounted on /dev/shm), sway ends the moment a virtual
 * keyboard appears. Run as root, the harness runs sway as nobody.
 */
function sharedMemoryWritable() {
  try {
    if (process.getuid() === 0) return (statSync('/dev/shm').mode & 0o002) !== 0;
    accessSync('/dev/shm', constants.W_OK);
    return true;
  } catch {
    return false;
  }
}

describe("under sway's headless back end, which has a seat", () => {
  let app;
  before(async () => {
    // GTK's own dialogs, not the page's stand-ins, to see them on the compositor.
    app = await App.startWith(NOLVI_BIN, ['--native-dialogs'], { display: 'sway', env: { SHELL: '/bin/sh' } });
  });
  after(async () => {
    await app?.close();
  });

  /** Types `line` and Enter on the compositor's virtual keyboard. */
  function typeOnCompositor(line) {
    // A new virtual keyboard may lose its first key while the window takes
    // its key map: an Enter at the prompt goes first, where losing it is harmless.
    execFileSync('wtype', ['-k', 'Return', '-s', '200', '-d', '5', line, '-k', 'Return'], { env: app.env, timeout: 20000 });
  }

  /** Runs a sway command (or `-t TYPE` query) on the app's compositor; answers its JSON. */
  function compositor(...args) {
    const runtime = dirname(app.wayland);
    const ipc = join(runtime, readdirSync(runtime).find((name) => name.startsWith('sway-ipc.')));
    return JSON.parse(execFileSync('swaymsg', ['-s', ipc, '-r', ...args]).toString());
  }

  /** The compositor's windows: id, application id and title. */
  function windows() {
    const found = [];
    const walk = (node) => {
      if (node.app_id !== undefined && node.app_id !== null) found.push({ id: node.id, app_id: node.app_id, name: node.name });
      for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child);
    };
    walk(compositor('-t', 'get_tree'));
    return found;
  }

  test('the compositor knows the window by the application id of the desktop entry', () => {
    assert.deepEqual(windows().map(({ app_id, name }) => ({ app_id, name })), [{ app_id: 'com.quelmark.nolvi', name: 'Nolvi' }]);
    const entry = readFileSync(fileURLToPath(new URL('../../packaging/share/applications/com.quelmark.nolvi.desktop', import.meta.url)), 'utf8');
    assert.match(entry, /^StartupWMClass=com\.quelmark\.nolvi$/m);
  });

  test("keys typed on the compositor's keyboard reach the focused pane, and OSC 52 reaches the Wayland clipboard", {
    skip: !sharedMemoryWritable() && 'the compositor cannot write /dev/shm here, so it cannot share a key map',
  }, async () => {
    const shell = await app.spawn('shell');
    await app.click(await app.find(terminalOf(shell)));
    await sleep(200);
    typeOnCompositor('echo $((6*7))-typed');
    await app.waitForLine(shell, '42-typed', 20000);
    // "nolvi copied ⏵" in Base64, sent as OSC 52 by a program in the pane.
    const payload = Buffer.from('nolvi copied ⏵').toString('base64');
    typeOnCompositor(`printf '\\033]52;c;${payload}\\a'`);
    const clipboard = await app.waitFor(() => {
      try {
        return execFileSync('wl-paste', ['--no-newline'], { env: app.env, timeout: 3000, stdio: ['ignore', 'pipe', 'ignore'] }).toString('utf8');
      } catch {
        return null;
      }
    }, 10000, 'clipboard text');
    assert.equal(clipboard, 'nolvi copied ⏵');
  });

  test("GTK's own dialogs appear as the window's own on the compositor, and closing them there answers", async () => {
    const cases = [
      { command: 'dialog_ask', args: { title: 'Close', question: 'Close this pane?' }, title: 'Close', expected: false },
      { command: 'dialog_open_folder', args: {}, title: 'Choose a folder', expected: null },
      { command: 'dialog_message', args: { text: 'Nothing to review' }, title: 'Nolvi', expected: null },
    ];
    const [main] = windows();
    for (const { command, args, title, expected } of cases) {
      await app.script(`window.__answer = window.__nolvi_bridge.invoke(arguments[0], arguments[1])`, [command, args]);
      const dialog = await app.waitFor(() => windows().find((w) => w.id !== main.id), 10000, `the ${command} dialog`);
      assert.deepEqual([dialog.app_id, dialog.name ?? ''], ['com.quelmark.nolvi', title]);
      // As a click on its close button would: the compositor asks it to close.
      compositor(`[con_id=${dialog.id}] kill`);
      assert.deepEqual([command, await app.run(`return await window.__answer;`)], [command, expected]);
      await app.waitFor(() => windows().length === 1, 5000, `the ${command} dialog gone`);
    }
  });
});
