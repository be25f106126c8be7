// Starts the real window under Xvfb and drives it through WebKitWebDriver.
// Each app gets its own temporary HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR,
// its own X server and its own driver; `close()` ends all of them, and the
// session host the window started in that runtime folder with its sessions.
import { execFileSync, spawn } from 'node:child_process';
import { chownSync, existsSync, mkdtempSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, chmodSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const NOLVI_BIN = resolve(process.env.NOLVI_BIN ?? 'build/nolvi');
export const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
/** WebDriver's values of keys that have no character. */
export const KEY = {
  backspace: '\uE003',
  tab: '\uE004',
  enter: '\uE007',
  escape: '\uE00C',
  control: '\uE009',
  shift: '\uE008',
  pageUp: '\uE00E',
  pageDown: '\uE00F',
  right: '\uE014',
  down: '\uE015',
};
/**
 * Defined in every page script: a pane's terminal lives in a shadow root of
 * its own, where neither the document's selectors nor WebDriver's reach.
 * `terminalElements(pane, css)` answers the elements matching `css` in the
 * terminals of the panes that match the selector `pane`.
 */
const PAGE_HELPERS = `function terminalElements(pane, css) {
  return [...document.querySelectorAll(pane + ' .terminal-shadow-host')].flatMap((host) => [...host.shadowRoot.querySelectorAll(css)]);
}
`;

/** What to click to click into pane `id`'s terminal: its root's host, whose centre lies on the terminal. */
export const terminalOf = (id) => `[data-pane-alive="${id}"] .terminal-shadow-host`;

/** The sidebar's spawn button of each kind of session. */
const SPAWN_BUTTONS = { shell: '+ Shell', claude: '+ Claude', codex: '+ Codex' };

function freePort() {
  return new Promise((res, rej) => {
    const server = createServer();
    server.once('error', rej);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => res(port));
    });
  });
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, rej) => {
      timer = setTimeout(() => rej(new Error(`timed out after ${ms} ms: ${what}`)), ms);
    }),
  ]);
}

export function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

/**
 * A temporary home with the folders the app and its lock need. Its saved
 * state says the first-run guide is done, so the guide does not cover the
 * window; `firstRun` leaves no state at all, as on a new machine.
 */
export function makeHome({ firstRun = false } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'nolvi-e2e-'));
  mkdirSync(join(home, '.config'), { recursive: true });
  mkdirSync(join(home, 'run'), { recursive: true });
  chmodSync(join(home, 'run'), 0o700);
  if (!firstRun) writeState(home, {});
  return home;
}

/** Live child processes of `pid`: [{ pid, name }] (name as /proc cuts it, 15 characters). */
export function childProcesses(pid) {
  const children = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue; // gone meanwhile
    }
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const close = stat.lastIndexOf(')');
    const [state, ppid] = stat.slice(close + 2).split(' ');
    if (Number(ppid) === pid && state !== 'Z') children.push({ pid: Number(entry), name: stat.slice(stat.indexOf('(') + 1, close) });
  }
  return children;
}

/** Every live process below `pid`. */
export function descendants(pid) {
  return childProcesses(pid).flatMap((child) => [child, ...descendants(child.pid)]);
}

const SEND_DELETE_WINDOW = `
import ctypes, sys
x = ctypes.cdll.LoadLibrary('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class Message(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('l', ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [('xclient', Message), ('pad', ctypes.c_long * 24)]
display = x.XOpenDisplay(None)
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = int(sys.argv[1])
event.xclient.message_type = x.XInternAtom(display, b'WM_PROTOCOLS', 0)
event.xclient.format = 32
event.xclient.l[0] = x.XInternAtom(display, b'WM_DELETE_WINDOW', 0)
x.XSendEvent(display, event.xclient.window, 0, 0, ctypes.byref(event))
x.XFlush(display)
`;

/** The session hosts serving the runtime folder `run` (each test has its own). */
export function hostPids(run) {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readFileSync(`/proc/${entry}/stat`, 'utf8').includes('(nolvi-host')) continue;
      const environment = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (environment.includes(`XDG_RUNTIME_DIR=${run}`)) pids.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return pids;
}

/** Ends the hosts of `run`: asked first (they end their sessions), then killed with whatever is left below them. */
export async function endHosts(run) {
  const pids = hostPids(run);
  const below = pids.flatMap((pid) => descendants(pid).map((p) => p.pid));
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // ended by itself meanwhile (a host with nothing left to serve)
    }
  }
  const end = Date.now() + 3000;
  while (hostPids(run).length > 0 && Date.now() < end) await sleep(50);
  for (const pid of [...hostPids(run), ...below]) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // ended already
    }
  }
}

/** The lines of a text file; none while it does not exist. */
export function fileLines(path) {
  return existsSync(path) ? readFileSync(path, 'utf8').replace(/\n$/, '').split('\n') : [];
}

/** Writes `text` to `path`, making its folders, with `mode` when given (stand-in programs). */
export function putFile(path, text, mode) {
  mkdirSync(join(path, '..'), { recursive: true });
  writeFileSync(path, text);
  if (mode) chmodSync(path, mode);
}

/**
 * Puts a stand-in program `name` in the home's ~/.local/bin. A login shell
 * rebuilds PATH from the system profile; the user's profile puts their own
 * programs first, so the stand-in wins over any real one.
 */
export function putProgram(home, name, text) {
  putFile(join(home, '.local', 'bin', name), text, 0o755);
  putFile(join(home, '.profile'), 'PATH="$HOME/.local/bin:$PATH"\n');
}

/** A stand-in that records its arguments in ~/NAME-args.log, says it is ready and waits, as an agent at its prompt. */
export function recordingProgram(name) {
  return `#!/bin/sh\necho "$*" >> "$HOME/${name}-args.log"\necho "${name} stand-in ready"\nexec sleep 100000\n`;
}

/** Where the app keeps its state under `home`. */
export function stateFile(home) {
  return join(home, '.config', 'com.quelmark.nolvi', 'state.json');
}

/** The settings file the app hands Claude Code, with its hooks. */
export function hookSettingsFile(home) {
  return join(home, '.claude', 'nolvi', 'hook-settings.json');
}

/** Writes a saved state: an empty one with `members` over it; settings say onboarded unless they say otherwise. */
export function writeState(home, members) {
  mkdirSync(join(stateFile(home), '..'), { recursive: true });
  const empty = {
    layout: null,
    session_labels: {},
    current_cwd: null,
    sessions: [],
    sidebar_collapsed: false,
    workspaces: [],
    active_workspace_id: '',
    settings: {},
    tasks: [],
    folders: [],
    project_order: [],
    collapsed: {},
  };
  const settings = { onboarded: true, ...members.settings };
  writeFileSync(stateFile(home), JSON.stringify({ ...empty, ...members, settings }));
}

/** The app's environment; `display` holds the variables that point it at its display server. */
export function appEnv(home, display, extra = {}) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_RUNTIME_DIR: join(home, 'run'),
    NO_AT_BRIDGE: '1',
    // No bus: no stray daemons outlive the test, and notifications read "denied".
    DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent',
    ...display,
    ...extra,
  };
  // GTK picks Wayland or X11 from what is set, as on a desktop; nothing forces it.
  for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'GDK_BACKEND']) if (!(name in display) && !(name in extra)) delete env[name];
  return env;
}

/**
 * Starts the display server an app runs on: Xvfb (`x11`) or weston's headless
 * back end (`weston`, a Wayland compositor with no seat; `weston-no-output`
 * has no screen either, so like a desktop with a hidden window it sends the
 * window no frame callbacks) or sway's (`sway`, with a seat; see startSway).
 * Answers the process and the variables that point a client at it.
 */
async function startDisplay(kind, home) {
  if (kind === 'x11') {
    const { xvfb, display } = await startXvfb();
    return { server: xvfb, display: { DISPLAY: display } };
  }
  if (kind === 'sway') return startSway();
  const screen = { weston: ['--width=1400', '--height=900'], 'weston-no-output': ['--no-outputs'] }[kind];
  if (!screen) throw new Error(`no display server ${kind}`);
  const runtime = join(home, 'run');
  const env = { ...process.env, XDG_RUNTIME_DIR: runtime };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const server = spawn(
    'weston',
    ['--backend=headless-backend.so', '--use-pixman', ...screen, '--socket=wayland-1', '--idle-time=0', '--no-config', '--debug'],
    { env, stdio: 'ignore' },
  );
  try {
    const socket = join(runtime, 'wayland-1');
    await withTimeout(
      new Promise((res, rej) => {
        let exited = false;
        server.once('exit', (code) => {
          exited = true;
          rej(new Error(`weston exited with ${code}`));
        });
        const look = () => {
          if (existsSync(socket)) res();
          else if (!exited) setTimeout(look, 50);
        };
        look();
      }),
      15000,
      'weston start',
    );
    return { server, display: { WAYLAND_DISPLAY: 'wayland-1' } };
  } catch (err) {
    server.kill('SIGKILL');
    throw err;
  }
}

/**
 * sway's headless back end: a seat with a virtual keyboard (wtype types) and
 * a clipboard (wl-copy, wl-paste). sway refuses to run as root, so under root
 * it runs as nobody, in a runtime folder of its own that root's clients reach
 * by the socket's full path.
 */
async function startSway() {
  const folder = mkdtempSync(join(tmpdir(), 'nolvi-sway-'));
  const config = join(folder, 'config');
  writeFileSync(config, 'output HEADLESS-1 resolution 1400x900\n');
  const asRoot = process.getuid() === 0;
  if (asRoot) {
    chmodSync(folder, 0o755);
    chmodSync(config, 0o644);
  }
  const runtime = join(folder, 'run');
  mkdirSync(runtime, { mode: 0o700 });
  if (asRoot) chownSync(runtime, 65534, 65534);
  const env = { ...process.env, HOME: folder, XDG_RUNTIME_DIR: runtime, WLR_BACKENDS: 'headless', WLR_LIBINPUT_NO_DEVICES: '1', WLR_RENDERER: 'pixman' };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const command = asRoot ? ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups', 'sway'] : ['sway'];
  const server = spawn(command[0], [...command.slice(1), '--config', config], { env, stdio: 'ignore' });
  server.once('exit', () => rmSync(folder, { recursive: true, force: true }));
  try {
    const socket = await withTimeout(
      new Promise((res, rej) => {
        let exited = false;
        server.once('exit', (code) => {
          exited = true;
          rej(new Error(`sway exited with ${code}`));
        });
        const look = () => {
          const name = readdirSync(runtime).find((file) => /^wayland-\d+$/.test(file));
          if (name) res(join(runtime, name));
          else if (!exited) setTimeout(look, 50);
        };
        look();
      }),
      15000,
      'sway start',
    );
    return { server, display: { WAYLAND_DISPLAY: socket } };
  } catch (err) {
    server.kill('SIGKILL');
    throw err;
  }
}

async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1400x900x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await withTimeout(
    new Promise((res, rej) => {
      let text = '';
      xvfb.stdio[3].on('data', (d) => {
        text += d;
        if (text.includes('\n')) res(`:${text.trim()}`);
      });
      xvfb.once('exit', (code) => rej(new Error(`Xvfb exited with ${code}`)));
    }),
    15000,
    'Xvfb start',
  );
  return { xvfb, display };
}

class Driver {
  constructor(base) {
    this.base = base;
    this.session = null;
  }

  async request(method, path, body, timeoutMs = 30000) {
    const url = this.base + (this.session && !path.startsWith('/session/') && path !== '/session' && path !== '/status' ? `/session/${this.session}${path}` : path);
    const res = await withTimeout(
      fetch(url, {
        method,
        headers: body ? { 'Content-Type': 'application/json' } : {},
        body: body ? JSON.stringify(body) : undefined,
      }),
      timeoutMs,
      `${method} ${path}`,
    );
    const json = await res.json();
    if (!res.ok) {
      const err = new Error(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
      err.webdriver = json.value?.error;
      throw err;
    }
    return json.value;
  }
}

export class App {
  /**
   * Starts the display server, the driver and the app. Options: home (reuse
   * one), env (extra variables), display (`x11`, `weston`, `weston-no-output` or `sway`; see startDisplay).
   */
  static start(options = {}) {
    return App.startWith(NOLVI_BIN, [], options);
  }

  /** As start, with another executable and extra arguments (benchmarks). */
  static async startWith(binary, extraArgs, { home, env = {}, display = 'x11' } = {}) {
    const app = new App();
    app.home = home ?? makeHome();
    app.ownsHome = !home;
    try {
      const started = await startDisplay(display, app.home);
      app.displayServer = started.server;
      app.display = started.display.DISPLAY;
      app.wayland = started.display.WAYLAND_DISPLAY;
      app.env = appEnv(app.home, started.display, env);
      const port = await freePort();
      app.stderr = '';
      app.driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { env: app.env, stdio: ['ignore', 'pipe', 'pipe'] });
      app.driverProcess.stderr.on('data', (d) => (app.stderr += d));
      app.driverProcess.stdout.on('data', (d) => (app.stderr += d));
      app.driver = new Driver(`http://127.0.0.1:${port}`);
      await app.waitForDriver();
      const caps = {
        capabilities: {
          alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...extraArgs] } },
        },
      };
      // Without automation support the request hangs; the timeout ends it.
      const created = await app.driver.request('POST', '/session', caps, 30000);
      app.driver.session = created.sessionId;
      await app.waitFor(() => app.script('return document.readyState === "complete" && !!window.__nolvi_bridge'), 15000, 'page load');
      return app;
    } catch (err) {
      await app.close();
      throw err;
    }
  }

  async waitForDriver() {
    const end = Date.now() + 15000;
    for (;;) {
      try {
        await this.driver.request('GET', '/status', undefined, 2000);
        return;
      } catch (err) {
        if (Date.now() > end) throw new Error(`WebKitWebDriver did not start: ${err.message}\n${this.stderr}`);
        await sleep(100);
      }
    }
  }

  /** The session host of this app's runtime folder: the parent of every session's program. */
  hostPid() {
    const [pid] = hostPids(this.env.XDG_RUNTIME_DIR);
    if (!pid) throw new Error('no session host is running');
    return pid;
  }

  /** The app's own process (the driver starts it). */
  appPid() {
    const app = childProcesses(this.driverProcess.pid).find((p) => p.name === 'nolvi');
    if (!app) throw new Error('the app is not running');
    return app.pid;
  }

  /** Sends WebDriver input actions. */
  perform(actions) {
    return this.driver.request('POST', '/actions', { actions });
  }

  /** Runs a synchronous script in the page and returns its value. */
  script(source, args = []) {
    return this.driver.request('POST', '/execute/sync', { script: PAGE_HELPERS + source, args });
  }

  /** Runs `body` (an async function's text using `args`) and returns what it resolves to. */
  async run(body, args = []) {
    const source = `${PAGE_HELPERS}const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: String(e && e.message !== undefined ? e.message : e) }));`;
    const out = await this.driver.request('POST', '/execute/async', { script: source, args });
    if (out && 'err' in out) throw new Error(out.err);
    return out?.ok;
  }

  /** Calls a backend command through the page's bridge; resolves {ok} or {err}. */
  invoke(cmd, args = {}) {
    return this.run(
      `try { return { ok: await window.__nolvi_bridge.invoke(args[0], args[1]) }; } catch (e) { return { err: e }; }`,
      [cmd, args],
    );
  }

  async waitFor(check, timeoutMs = 10000, what = 'condition') {
    const end = Date.now() + timeoutMs;
    let last;
    for (;;) {
      try {
        last = await check();
        if (last) return last;
      } catch (err) {
        last = err;
      }
      if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
      await sleep(100);
    }
  }

  async find(css) {
    const el = await this.driver.request('POST', '/element', { using: 'css selector', value: css });
    return el[ELEMENT];
  }

  async findAll(css) {
    const els = await this.driver.request('POST', '/elements', { using: 'css selector', value: css });
    return els.map((e) => e[ELEMENT]);
  }

  /** Clicks the button whose text is exactly `text`, scrolled into view in its own scrolling box first. */
  async clickButton(text) {
    const el = await this.driver.request('POST', '/element', {
      using: 'xpath',
      value: `//button[normalize-space(.)='${text}']`,
    });
    await this.script(`arguments[0].scrollIntoView({ block: 'nearest' })`, [el]);
    await this.click(el[ELEMENT]);
  }

  click(id) {
    return this.driver.request('POST', `/element/${id}/click`, {});
  }

  /** Mouse input actions. */
  pointer(actions) {
    return this.perform([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }]);
  }

  /** A left click `dx`, `dy` pixels away from the element's centre (for what other elements cover). */
  clickAt(id, dx, dy) {
    return this.pointer([
      { type: 'pointerMove', origin: { [ELEMENT]: id }, x: dx, y: dy },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ]);
  }

  /** Drags the title strip 40 by 20 pixels, as a user moving the window. */
  async dragTitleStrip() {
    const strip = await this.find('.title-strip');
    await this.pointer([
      { type: 'pointerMove', origin: { [ELEMENT]: strip }, x: 0, y: 0 },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerMove', origin: 'pointer', x: 40, y: 20 },
      { type: 'pointerUp', button: 0 },
    ]);
  }

  rightClick(id) {
    return this.pointer([
      { type: 'pointerMove', duration: 0, origin: { [ELEMENT]: id }, x: 0, y: 0 },
      { type: 'pointerDown', button: 2 },
      { type: 'pointerUp', button: 2 },
    ]);
  }

  /** Presses on the element `fromCss`, moves in small steps onto `toCss` and releases. */
  async drag(fromCss, toCss) {
    const centre = (css) =>
      this.script(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];`, [css]);
    const [x0, y0] = (await centre(fromCss)).map(Math.round);
    const [x1, y1] = (await centre(toCss)).map(Math.round);
    const steps = [];
    for (let i = 1; i <= 12; i++) {
      steps.push({ type: 'pointerMove', duration: 16, x: Math.round(x0 + ((x1 - x0) * i) / 12), y: Math.round(y0 + ((y1 - y0) * i) / 12) });
    }
    await this.pointer([
      { type: 'pointerMove', duration: 0, x: x0, y: y0 },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerMove', duration: 50, x: x0 + 2, y: y0 + 8 },
      ...steps,
      { type: 'pause', duration: 200 },
      { type: 'pointerUp', button: 0 },
    ]);
    await this.driver.request('DELETE', '/actions');
  }

  /** Turns the mouse wheel over the element's centre by `deltaY` pixels (negative: up). */
  async wheel(id, deltaY) {
    const scroll = { type: 'scroll', origin: { [ELEMENT]: id }, x: 0, y: 0, deltaX: 0, deltaY };
    await this.perform([{ type: 'wheel', id: 'wheel', actions: [scroll] }]);
    // Released, or the next turn of the wheel is not delivered.
    await this.driver.request('DELETE', '/actions');
  }

  /** Presses the keys together, as a chord: all down in order, then up in reverse. */
  pressKeys(...keys) {
    const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...keys.reverse().map((value) => ({ type: 'keyUp', value }))];
    return this.driver.request('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  sendKeys(id, text) {
    return this.driver.request('POST', `/element/${id}/value`, { text });
  }

  title() {
    return this.driver.request('GET', '/title');
  }

  alertText() {
    return this.driver.request('GET', '/alert/text');
  }

  acceptAlert() {
    return this.driver.request('POST', '/alert/accept', {});
  }

  dismissAlert() {
    return this.driver.request('POST', '/alert/dismiss', {});
  }

  windowHandles() {
    return this.driver.request('GET', '/window/handles');
  }

  /**
   * Captures the whole screen into the PNG `file` with the display server's
   * own means, for looking at the window: ImageMagick's import under X,
   * weston's screenshooter (allowed by its --debug) under Wayland.
   */
  captureScreen(file) {
    if (this.display) {
      execFileSync('import', ['-window', 'root', '-display', this.display, file]);
      return;
    }
    // The screenshooter names its file by the time, in its working folder.
    const folder = mkdtempSync(join(tmpdir(), 'nolvi-shot-'));
    try {
      execFileSync('weston-screenshooter', [], { cwd: folder, env: this.env, stdio: 'ignore', timeout: 10000 });
      renameSync(join(folder, readdirSync(folder)[0]), file);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  }

  async screenshot() {
    return Buffer.from(await this.driver.request('GET', '/screenshot'), 'base64');
  }

  /** Presses keys into whatever has the keyboard focus; `held` (e.g. Shift, '\uE008') is held throughout. */
  typeKeys(text, held = []) {
    const actions = [
      ...held.map((value) => ({ type: 'keyDown', value })),
      ...[...text].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]),
      ...held.map((value) => ({ type: 'keyUp', value })),
    ];
    return this.driver.request('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  /** Ids of the panes in display order. */
  paneIds() {
    return this.script(`return [...document.querySelectorAll('[data-pane-host]')].map((e) => e.getAttribute('data-pane-host'))`);
  }

  /** The text rows a pane's terminal shows (DOM renderer). */
  terminalLines(id) {
    return this.script(
      `return terminalElements('[data-pane-alive="' + arguments[0] + '"]', '.xterm-rows > div')
         .map((row) => row.textContent.replace(/\u00a0/g, ' ').trimEnd())`,
      [id],
    );
  }

  /** Waits until the pane shows a row equal to `line` (a string) or matching it (a RegExp); answers the rows. */
  waitForLine(id, line, timeoutMs = 15000) {
    const matches = typeof line === 'string' ? (row) => row === line : (row) => line.test(row);
    return this.waitFor(async () => {
      const rows = await this.terminalLines(id);
      return rows.some(matches) && rows;
    }, timeoutMs, `${line} in pane ${id}`);
  }

  /** Clicks into the pane's terminal, once it is there, and types `command` and Enter. */
  async runInPane(id, command) {
    await this.click(await this.waitFor(() => this.find(terminalOf(id)).catch(() => null), 10000, `the terminal of pane ${id}`));
    await this.typeKeys(command + KEY.enter);
  }

  /**
   * Starts a session of `kind` ('shell', 'claude' or 'codex') with the
   * sidebar's button, showing the sidebar for the moment when the test hid
   * it; answers the new pane's id once its terminal is there.
   */
  async spawn(kind) {
    const sidebar = await this.waitFor(
      () => this.script(`return document.querySelector('.sidebar') ? 'shown' : document.querySelector('.show-sidebar') ? 'hidden' : null`),
      15000,
      'the sidebar or its button',
    );
    const hidden = sidebar === 'hidden';
    const before = await this.paneIds();
    if (hidden) {
      await this.click(await this.find('.show-sidebar'));
      await this.waitFor(() => this.exists('.sidebar'), 5000, 'the sidebar');
    }
    const button = await this.driver.request('POST', '/element', {
      using: 'xpath',
      value: `//aside[contains(@class,'sidebar')]//button[normalize-space(.)='${SPAWN_BUTTONS[kind]}']`,
    });
    await this.click(button[ELEMENT]);
    if (hidden) await this.click(await this.find('.sidebar .sb-hide'));
    const id = await this.waitFor(async () => (await this.paneIds()).find((p) => !before.includes(p)), 15000, `a new ${kind} pane`);
    await this.waitFor(() => this.hasTerminal(id), 10000, `the terminal of ${id}`);
    return id;
  }

  /** Takes the keyboard from whatever has it, a terminal's field in its shadow root too. */
  blur() {
    return this.script(`let at = document.activeElement;
      while (at?.shadowRoot?.activeElement) at = at.shadowRoot.activeElement;
      at?.blur();`);
  }

  /** Whether pane `id` shows its terminal. */
  hasTerminal(id) {
    return this.script(`return terminalElements('[data-pane-alive="' + arguments[0] + '"]', '.xterm').length > 0`, [id]);
  }

  exists(css) {
    return this.script(`return !!document.querySelector(arguments[0])`, [css]);
  }

  textOf(css) {
    return this.script(`return document.querySelector(arguments[0])?.textContent ?? null`, [css]);
  }

  /** The state the app last saved. */
  savedState() {
    return JSON.parse(readFileSync(stateFile(this.home), 'utf8'));
  }

  /** The first saved session of `kind`. */
  savedSession(kind) {
    return this.savedState().sessions.find((s) => s.kind === kind);
  }

  /**
   * Asks the window to close as a window manager's close button does: the
   * WM_DELETE_WINDOW message of X (sent through libX11; the tests run no
   * window manager).
   */
  requestClose() {
    const window = execFileSync('xdotool', ['search', '--onlyvisible', '--class', 'com.quelmark.nolvi'], {
      env: { ...process.env, DISPLAY: this.display },
      encoding: 'utf8',
    }).split('\n')[0];
    execFileSync('python3', ['-c', SEND_DELETE_WINDOW, window], { env: { ...process.env, DISPLAY: this.display } });
  }

  /** Runs the same binary as a second launch in this app's environment. */
  secondLaunch(args = []) {
    return new Promise((res) => {
      const child = spawn(NOLVI_BIN, args, { env: this.env, stdio: 'ignore' });
      const timer = setTimeout(() => child.kill('SIGKILL'), 15000);
      child.on('exit', (code, signal) => {
        clearTimeout(timer);
        res({ code, signal });
      });
    });
  }

  /**
   * Ends the window, X and the driver; also the session host and its sessions
   * (as a reboot would), unless `keepSessions`. `keepHome` keeps the folder
   * for the next start.
   */
  async close({ keepHome = false, keepSessions = false } = {}) {
    if (this.driver?.session) {
      await this.driver.request('DELETE', `/session/${this.driver.session}`, undefined, 10000).catch(() => {});
      this.driver.session = null;
    }
    for (const p of [this.driverProcess, this.displayServer]) {
      if (p && p.exitCode === null && p.signalCode === null) {
        p.kill('SIGTERM');
        await withTimeout(new Promise((r) => p.once('exit', r)), 5000, 'exit').catch(() => p.kill('SIGKILL'));
      }
    }
    if (this.env && !keepSessions) await endHosts(this.env.XDG_RUNTIME_DIR);
    if (this.ownsHome && !keepHome) rmSync(this.home, { recursive: true, force: true });
  }
}
