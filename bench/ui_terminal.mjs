// Terminal output through the whole interface, measured in the real window
// under Xvfb, beside bare xterm.js fed the same bytes in the same web view;
// how long a flood goes on after Ctrl+C; then keystroke echo latency in one
// pane while eight others flood, beside the same echo while eight bare
// xterm.js terminals laid over those panes are fed as fast as they parse, with
// the backend's and the web process's memory before and after a 60 s flood;
// the same echo measures with the sidebar showing 50 sessions, beside how
// often the sidebar renders during the flood.
//
// Usage: (cd ui && npm run build) && cmake --build build-ui --target nolvi -j2
//        NOLVI_BIN=build-ui/nolvi node bench/ui_terminal.mjs
// Options in the environment: MB (size of each workload, default 8), ROUNDS (default 2),
// SAMPLES (keystrokes per latency figure, default 20), FLOOD_SECONDS (default 60),
// PARTS (default "throughput,latency,sidebar").
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { App, KEY, descendants, makeHome, sleep, terminalOf, writeState } from '../tests/e2e/harness.mjs';

const MB = Number(process.env.MB ?? 8);
const FLOOD_SECONDS = Number(process.env.FLOOD_SECONDS ?? 60);
const ROUNDS = Number(process.env.ROUNDS ?? 2);
const SAMPLES = Number(process.env.SAMPLES ?? 20);
const xtermSource = readFileSync(
  fileURLToPath(new URL('../ui/node_modules/@xterm/xterm/lib/xterm.js', import.meta.url)),
  'utf8',
).replace(/\/\/# sourceMappingURL=.*$/m, '');
const fitSource = readFileSync(
  fileURLToPath(new URL('../ui/node_modules/@xterm/addon-fit/lib/addon-fit.js', import.meta.url)),
  'utf8',
).replace(/\/\/# sourceMappingURL=.*$/m, '');
const xtermCss = readFileSync(fileURLToPath(new URL('../ui/node_modules/@xterm/xterm/css/xterm.css', import.meta.url)), 'utf8');

/** Loads bare xterm.js into the page, with its style sheet: the panes take theirs in their own roots. */
async function loadBareXterm(app) {
  await app.script(xtermSource);
  await app.script(fitSource);
  await app.script(`document.head.append(Object.assign(document.createElement('style'), { textContent: arguments[0] }))`, [xtermCss]);
}

// ---- workloads: the same bytes for both paths ----
function workload(name, size) {
  if (name === 'yes') return Buffer.from('y\n'.repeat(size / 2));
  if (name === 'log lines') {
    const lines = [];
    let total = 0;
    for (let i = 0; total < size; i++) {
      const line = `\x1b[90m2026-12-16 12:00:${String(i % 60).padStart(2, '0')}.${String(i % 1000).padStart(3, '0')}\x1b[0m \x1b[32mINFO\x1b[0m [worker-${i % 8}] request id=${(i * 2654435761) >>> 0} path=/api/v1/items/${i} took ${i % 97}ms\n`;
      lines.push(line);
      total += line.length;
    }
    return Buffer.from(lines.join(''));
  }
  // Full-screen redraw: home the cursor and repaint every cell, like a TUI.
  const frames = [];
  let total = 0;
  for (let f = 0; total < size; f++) {
    let frame = '\x1b[H';
    for (let r = 0; r < 40; r++) frame += `\x1b[3${(r + f) % 8}m` + String.fromCharCode(65 + ((r + f) % 26)).repeat(100) + '\x1b[0m\r\n';
    frames.push(frame);
    total += frame.length;
  }
  return Buffer.from(frames.join(''));
}

// ---- window helpers ----
async function spawnShells(app, n) {
  const ids = [];
  for (let i = 0; i < n; i++) ids.push(await app.spawn('shell'));
  await sleep(1500); // prompts drawn
  return ids;
}

/** Runs `command` in the pane and times from the first output chunk after Enter to the marker on screen. */
async function timedCommand(app, id, command, marker) {
  await app.click(await app.find(terminalOf(id)));
  await app.typeKeys(command);
  await sleep(300); // the echo of the typed command settles before the clock is armed
  await app.script(
    `const [id, marker] = arguments;
     const [rows] = terminalElements('[data-pane-alive="' + id + '"]', '.xterm-rows');
     const deliver = window.__nolvi_deliver;
     window.__bench = { start: 0, end: 0 };
     window.__nolvi_deliver = (batch) => {
       if (!window.__bench.start && batch.some(([n, p]) => n === 'pty:data' && p.id === id)) window.__bench.start = performance.now();
       deliver(batch);
     };
     const observer = new MutationObserver(() => {
       if (!window.__bench.end && rows.textContent.includes(marker)) {
         window.__bench.end = performance.now();
         observer.disconnect();
         window.__nolvi_deliver = deliver;
       }
     });
     observer.observe(rows, { childList: true, subtree: true, characterData: true });`,
    [id, marker],
  );
  await app.typeKeys(KEY.enter);
  const { start, end } = await app.waitFor(
    async () => {
      const b = await app.script('return window.__bench');
      return b.end ? b : null;
    },
    600000,
    marker,
  );
  return end - start;
}

/** The same bytes into a bare xterm.js of the pane's size, in the same page. */
async function bareXterm(app, id, bytes, marker) {
  return app.run(
    `const [id, b64, marker] = args;
     const pane = document.querySelector('[data-pane-alive="' + id + '"] .terminal-container');
     const rect = pane.getBoundingClientRect();
     const holder = document.createElement('div');
     Object.assign(holder.style, { position: 'fixed', left: rect.left + 'px', top: rect.top + 'px',
       width: rect.width + 'px', height: rect.height + 'px', zIndex: 9999, background: '#0b0d12' });
     document.body.appendChild(holder);
     // The pane's own options, and focused like the pane being typed in:
     // a focused terminal with a blinking cursor costs more per frame.
     const term = new Terminal({ convertEol: true, cursorBlink: true, allowProposedApi: true, letterSpacing: 0,
       fontFamily: 'JetBrainsMono Nerd Font, MesloLGS NF, Menlo, Monaco, monospace',
       fontSize: 13, lineHeight: 1.2, scrollback: 10000 });
     const fit = new FitAddon.FitAddon();
     term.loadAddon(fit);
     term.open(holder);
     fit.fit();
     term.focus();
     const raw = atob(b64);
     const data = new Uint8Array(raw.length);
     for (let i = 0; i < raw.length; i++) data[i] = raw.charCodeAt(i);
     const rows = holder.querySelector('.xterm-rows');
     const start = performance.now();
     const shown = new Promise((resolve) => {
       const observer = new MutationObserver(() => {
         if (rows.textContent.includes(marker)) { observer.disconnect(); resolve(performance.now()); }
       });
       observer.observe(rows, { childList: true, subtree: true, characterData: true });
     });
     for (let i = 0; i < data.length; i += 8192) term.write(data.subarray(i, i + 8192));
     term.write('\\n' + marker + '\\n');
     const end = await shown;
     term.dispose();
     holder.remove();
     return end - start;`,
    [id, bytes.toString('base64'), marker],
  );
}

function rssKb(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmRSS:'));
    return Number(line.split(/\s+/)[1]);
  } catch {
    return 0;
  }
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];

// ---- throughput ----
async function throughput() {
  const app = await App.start({ env: { SHELL: '/bin/bash' } });
  try {
    const [id] = await spawnShells(app, 1);
    await loadBareXterm(app);
    console.log(`throughput, ${MB} MB per workload, one pane (bare xterm.js: same bytes, same size, same page)`);
    for (const name of ['yes', 'log lines', 'full-screen redraw']) {
      const bytes = workload(name, MB * 1e6);
      const file = join(app.home, `${name.replace(/\W/g, '_')}.bin`);
      writeFileSync(file, bytes);
      // What the terminal receives from `cat`: the line discipline turns each LF into CR LF.
      const received = Buffer.from(bytes.toString('latin1').replace(/\n/g, '\r\n'), 'latin1');
      // Alternating rounds; the faster of each path counts, as the machine is shared.
      let ours = Infinity;
      let bare = Infinity;
      for (let round = 0; round < ROUNDS; round++) {
        ours = Math.min(ours, await timedCommand(app, id, `cat ${file}; echo END-$((40+2))-MARK`, 'END-42-MARK'));
        await app.typeKeys('clear' + KEY.enter);
        await sleep(500);
        bare = Math.min(bare, await bareXterm(app, id, received, 'END-42-MARK'));
      }
      const oursMBs = bytes.length / 1e6 / (ours / 1000);
      const bareMBs = bytes.length / 1e6 / (bare / 1000);
      console.log(
        `  ${name.padEnd(20)} interface ${oursMBs.toFixed(2).padStart(7)} MB/s   bare xterm.js ${bareMBs.toFixed(2).padStart(7)} MB/s   ratio ${(oursMBs / bareMBs).toFixed(2)}`,
      );
    }
    console.log(`Ctrl+C in a pane running yes (keydown → prompt on screen), ms: ${Math.round(await interrupt(app, id))}`);
  } finally {
    await app.close();
  }
}

/** Waits for the page's timing record `window[name]` to have its end. */
function finishedProbe(app, name, timeoutMs, what) {
  return app.waitFor(
    async () => {
      const probe = await app.script(`return window.${name}`);
      return probe.end ? probe : null;
    },
    timeoutMs,
    what,
  );
}

/** How long a flood keeps scrolling after Ctrl+C: the output already queued in the page. */
async function interrupt(app, id) {
  await app.click(await app.find(terminalOf(id)));
  await app.typeKeys("PS1='stop> '" + KEY.enter);
  await app.typeKeys('yes' + KEY.enter);
  await sleep(3000);
  await app.script(
    `const [rows] = terminalElements('[data-pane-alive="' + arguments[0] + '"]', '.xterm-rows');
     const probe = (window.__interrupt = { start: 0, end: 0 });
     document.addEventListener('keydown', (e) => {
       if (e.ctrlKey && e.key === 'c' && !probe.start) probe.start = performance.now();
     }, true);
     const watch = () => {
       const last = [...rows.children].map((r) => r.textContent.replace(/\\u00a0/g, ' ').trim()).filter(Boolean).at(-1);
       if (probe.start && last === 'stop>') probe.end = performance.now();
       else requestAnimationFrame(watch);
     };
     watch();`,
    [id],
  );
  await app.pressKeys(KEY.control, 'c');
  const probe = await finishedProbe(app, '__interrupt', 120000, 'prompt after Ctrl+C');
  return probe.end - probe.start;
}

// ---- latency under flood, and memory ----
/** Arms the page's echo probe on `quiet` and answers a function that measures `samples` key presses. */
async function echoProbe(app, quiet) {
  const focusQuiet = async () => app.click(await app.find(terminalOf(quiet)));
  await focusQuiet();
  await app.typeKeys("PS1='bench> '" + KEY.enter);
  await sleep(500);
  // Real key presses through the driver; the page times each one from its
  // keydown to the rows showing the echoed character.
  await app.script(
    `const id = arguments[0];
     const [rows] = terminalElements('[data-pane-alive="' + id + '"]', '.xterm-rows');
     const typed = () => [...rows.children].some((r) => r.textContent.replace(/\\u00a0/g, ' ').trimEnd().endsWith('bench> q'));
     const probe = (window.__echo = { key: '', start: 0, end: 0 });
     document.addEventListener('keydown', (e) => {
       if (e.key === 'q' || e.key === 'Backspace') Object.assign(probe, { key: e.key, start: performance.now(), end: 0, arrived: 0 });
     }, true);
     window.__nolvi_bridge.listen('pty:data', (p) => {
       if (p.id === id && probe.start && !probe.arrived) probe.arrived = performance.now();
     });
     // The renderer's own change of the rows, not a later frame, marks the echo.
     new MutationObserver(() => {
       if (probe.start && !probe.end && typed() === (probe.key === 'q')) probe.end = performance.now();
     }).observe(rows, { childList: true, subtree: true, characterData: true });`,
    [quiet],
  );
  const press = async (key) => {
    await app.typeKeys(key);
    const probe = await finishedProbe(app, '__echo', 30000, 'echo');
    if (process.env.VERBOSE && key === 'q') console.log(`    arrived ${Math.round(probe.arrived - probe.start)}  shown ${Math.round(probe.end - probe.start)}`);
    return probe.end - probe.start;
  };
  const measure = async (samples) => {
    const times = [];
    for (let i = 0; i < samples; i++) {
      times.push(await press('q'));
      await press(KEY.backspace);
    }
    return times.sort((a, b) => a - b);
  };
  return { measure, focusQuiet };
}

/** Starts `yes` in each of `ids`, then gives the focus back to the quiet pane. */
async function flood(app, ids, focusQuiet) {
  for (const flooding of ids) await app.runInPane(flooding, 'yes');
  await focusQuiet();
  await sleep(3000);
}

/**
 * Eight bare xterm.js terminals with the panes' options, laid over `ids`'
 * panes and fed `yes` output as fast as they parse it (two writes in
 * flight, as from a flowing session); answers the function that ends them.
 */
async function bareFloods(app, ids) {
  if (!(await app.script('return typeof Terminal === "function"'))) await loadBareXterm(app);
  await app.script(
    `window.__bareFloods = arguments[0].map((id) => {
       const rect = document.querySelector('[data-pane-alive="' + id + '"] .terminal-container').getBoundingClientRect();
       const holder = document.createElement('div');
       Object.assign(holder.style, { position: 'fixed', left: rect.left + 'px', top: rect.top + 'px',
         width: rect.width + 'px', height: rect.height + 'px', zIndex: 9999, background: '#0b0d12' });
       document.body.appendChild(holder);
       const term = new Terminal({ cursorBlink: true, allowProposedApi: true, letterSpacing: 0, lineHeight: 1.2,
         fontFamily: 'JetBrainsMono Nerd Font, MesloLGS NF, Menlo, Monaco, monospace', fontSize: 13, scrollback: 10000 });
       const fit = new FitAddon.FitAddon();
       term.loadAddon(fit);
       term.open(holder);
       fit.fit();
       const flood = { term, holder, running: true };
       const chunk = 'y\\r\\n'.repeat(2731);
       const pump = () => { if (flood.running) term.write(chunk, pump); };
       pump();
       pump();
       return flood;
     });`,
    [ids],
  );
  return () =>
    app.script(
      `for (const flood of window.__bareFloods) { flood.running = false; flood.term.dispose(); flood.holder.remove(); }
       window.__bareFloods = [];`,
    );
}

/** Echo in the quiet pane while bare terminals flood over `ids`' panes. */
async function bareFloodEcho(app, ids, measure, focusQuiet) {
  const stop = await bareFloods(app, ids);
  try {
    await focusQuiet();
    await sleep(3000);
    return await measure(SAMPLES);
  } finally {
    await stop();
  }
}

const p50p95 = (times) => `p50 ${percentile(times, 0.5).toFixed(1)}  p95 ${percentile(times, 0.95).toFixed(1)}`;
const p95Ratio = (times, base) => (percentile(times, 0.95) / percentile(base, 0.95)).toFixed(2);
const ratios = (flooded, idle, bare) => `  (p95 ${p95Ratio(flooded, idle)}x the quiet baseline, ${p95Ratio(flooded, bare)}x the bare floods)`;

async function latencyAndMemory() {
  const app = await App.start({ env: { SHELL: '/bin/bash' } });
  try {
    const ids = await spawnShells(app, 9);
    const quiet = ids[8];
    const { measure, focusQuiet } = await echoProbe(app, quiet);
    const backend = app.appPid();
    const web = descendants(backend).find((p) => p.name.startsWith('WebKitWebProces')).pid;
    const idle = await measure(SAMPLES);
    const bare = await bareFloodEcho(app, ids.slice(0, 8), measure, focusQuiet);
    console.log('keystroke echo in one pane (keydown → character on screen), ms');
    console.log(`  baseline, nothing else running: ${p50p95(idle)}`);
    console.log(`  eight bare xterm.js flooding:   ${p50p95(bare)}`);
    const memBefore = { backend: rssKb(backend), web: rssKb(web) };
    await flood(app, ids.slice(0, 8), focusQuiet);
    const flooded = await measure(SAMPLES);
    if (process.env.VERBOSE) console.log(JSON.stringify(flooded.map(Math.round)));
    const memMid = { backend: rssKb(backend), web: rssKb(web) };
    await sleep(Math.max(0, FLOOD_SECONDS * 1000 - 10000));
    const memAfter = { backend: rssKb(backend), web: rssKb(web) };
    console.log(`  eight panes running yes:        ${p50p95(flooded)}${ratios(flooded, idle, bare)}`);
    console.log(`memory (VmRSS, MB) over a ${FLOOD_SECONDS} s flood of eight panes: before / after 3 s / at the end`);
    for (const key of ['backend', 'web']) {
      console.log(
        `  ${key.padEnd(8)} ${(memBefore[key] / 1024).toFixed(0)} / ${(memMid[key] / 1024).toFixed(0)} / ${(memAfter[key] / 1024).toFixed(0)}`,
      );
    }
  } finally {
    await app.close();
  }
}

// ---- the same echo measure with a full sidebar ----
/**
 * A saved state of 50 shells in 10 real git projects (each on its own
 * branch) and 3 folders; nine of them sit in the folder the grid shows.
 */
function sidebarHome() {
  const home = makeHome();
  const projects = Array.from({ length: 10 }, (_, i) => {
    const dir = join(home, 'code', `project-${i}`);
    mkdirSync(dir, { recursive: true });
    execFileSync('git', ['init', '-q', '-b', i % 2 ? `feature-${i}` : 'main', dir]);
    return dir;
  });
  const folders = ['Flood', 'Review', 'Later'].map((name, i) => ({
    id: `folder:00000000-0000-4000-8000-00000000000${i}`, name, parentId: null, color: null, createdAt: 0,
  }));
  const sessions = Array.from({ length: 50 }, (_, i) => ({
    label: `shell ${i}`,
    cwd: projects[i % 10],
    kind: 'shell',
    color: null,
    folder_id: i < 9 ? folders[0].id : i < 14 ? folders[1].id : i < 17 ? folders[2].id : null,
    workspace_id: 'ws:00000000-0000-4000-8000-000000000000',
  }));
  const workspace = {
    id: 'ws:00000000-0000-4000-8000-000000000000', name: 'Bench', createdAt: 0, sessionOrder: [], folders,
    projectOrder: [], collapsed: {}, layout: null, treeSelectionId: folders[0].id, gridScope: 'current',
  };
  writeState(home, { sessions, workspaces: [workspace], active_workspace_id: workspace.id, folders });
  return home;
}

async function sidebarUnderFlood() {
  const home = sidebarHome();
  const app = await App.start({ home, env: { SHELL: '/bin/bash' } });
  try {
    await app.waitFor(
      () => app.script(`return document.querySelectorAll('[data-session-row]').length === 50 && document.querySelectorAll('[data-pane-alive] .terminal-shadow-host').length === 9`),
      120000,
      '50 sessions, nine panes',
    );
    await sleep(6000); // git roots and branches found, prompts drawn
    const ids = await app.paneIds();
    const { measure, focusQuiet } = await echoProbe(app, ids[8]);
    const idle = await measure(SAMPLES);
    const bare = await bareFloodEcho(app, ids.slice(0, 8), measure, focusQuiet);
    // Every status dot of the sidebar that changes its look is one status change shown.
    await app.script(
      `const counts = (window.__sidebarBench = { changes: 0 });
       new MutationObserver((records) => {
         for (const r of records) if (r.target.classList.contains('status-dot')) counts.changes++;
       }).observe(document.querySelector('.sidebar'), { attributes: true, attributeFilter: ['class'], subtree: true });`,
    );
    await flood(app, ids.slice(0, 8), focusQuiet);
    const counted = () => app.script(`return [window.__nolvi_sidebar_renders, window.__sidebarBench.changes, performance.now()]`);
    const [renders0, changes0, t0] = await counted();
    const flooded = await measure(SAMPLES);
    await sleep(5000);
    const [renders1, changes1, t1] = await counted();
    const seconds = (t1 - t0) / 1000;
    console.log('keystroke echo with the sidebar showing 50 sessions in 10 git projects and 3 folders, ms');
    console.log(`  baseline, nothing else running: ${p50p95(idle)}`);
    console.log(`  eight bare xterm.js flooding:   ${p50p95(bare)}`);
    console.log(`  eight panes running yes:        ${p50p95(flooded)}${ratios(flooded, idle, bare)}`);
    console.log(
      `  during the flood: sidebar renders ${((renders1 - renders0) / seconds).toFixed(1)}/s, status changes shown ${((changes1 - changes0) / seconds).toFixed(1)}/s`,
    );
  } finally {
    await app.close();
  }
}

const parts = (process.env.PARTS ?? 'throughput,latency,sidebar').split(',');
if (parts.includes('throughput')) await throughput();
if (parts.includes('latency')) await latencyAndMemory();
if (parts.includes('sidebar')) await sidebarUnderFlood();
