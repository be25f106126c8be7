// A font-size change with eight panes open, measured in the real window under
// Xvfb: the time from the settings slider's input until every terminal shows
// the new size with its rows re-fitted, and the number of frames that took.
// Baseline in the same page: eight bare xterm.js terminals of the same sizes,
// each given the new size and fitted directly.
//
// Usage: script/setup && NOLVI_BIN=build/nolvi node bench/ui_refit.mjs
// Options in the environment: PANES (default 8), ROUNDS (default 6).
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { fileURLToPath } from 'node:url';
import { App, sleep } from '../tests/e2e/harness.mjs';

const PANES = Number(process.env.PANES ?? 8);
const ROUNDS = Number(process.env.ROUNDS ?? 6);
const library = (path) =>
  readFileSync(fileURLToPath(new URL(`../ui/node_modules/${path}`, import.meta.url)), 'utf8').replace(
    /\/\/# sourceMappingURL=.*$/m,
    '',
  );

// Defines window.__refit(kind, size): applies `size` to every terminal of
// `kind` and resolves with the milliseconds and frames until all show it.
const PAGE_HELPERS = `
  const rowsOf = (kind) => kind === 'ours' ? terminalElements('[data-pane-alive]', '.xterm-rows') : [...document.querySelectorAll('.bare-refit .xterm-rows')];
  const apply = {
    ours(size) {
      const input = document.querySelector('.settings-panel input[type=range]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, String(size));
      input.dispatchEvent(new Event('input', { bubbles: true }));
    },
    bare(size) {
      for (const { term, fit } of window.__bare) {
        term.options.fontSize = size;
        fit.fit();
      }
    },
  };
  window.__refit = (kind, size) => new Promise((resolve) => {
    const rows = rowsOf(kind);
    const before = rows.map((r) => r.children.length);
    const start = performance.now();
    apply[kind](size);
    let frames = 0;
    const check = () => {
      frames++;
      const done = rows.every((r, i) => getComputedStyle(r).fontSize === size + 'px' && r.children.length !== before[i]);
      if (done || frames > 120) resolve({ ms: performance.now() - start, frames, done, panes: rows.length });
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  });
`;

// Eight bare terminals laid exactly over the panes, with the panes' options.
const BARE_TERMINALS = `
  window.__bare = [...document.querySelectorAll('[data-pane-alive] .terminal-container')].map((pane) => {
    const box = pane.getBoundingClientRect();
    const host = document.createElement('div');
    host.className = 'bare-refit';
    Object.assign(host.style, { position: 'fixed', zIndex: 9999, left: box.left + 'px', top: box.top + 'px',
      width: box.width + 'px', height: box.height + 'px', background: '#0b0d12' });
    document.body.appendChild(host);
    const term = new Terminal({ convertEol: true, cursorBlink: true, allowProposedApi: true, letterSpacing: 0,
      lineHeight: 1.2, scrollback: 10000, fontSize: 13, fontFamily: getComputedStyle(terminalElements('[data-pane-alive]', '.xterm-rows')[0]).fontFamily });
    const fit = new FitAddon.FitAddon();
    term.loadAddon(fit);
    term.open(host);
    fit.fit();
    term.write('$ '.repeat(200));
    return { term, fit };
  });
`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  const app = await App.start({ env: { SHELL: '/bin/bash' } });
  try {
    for (let i = 0; i < PANES; i++) await app.spawn('shell');
    await sleep(1500); // prompts drawn, first fits done
    await app.script(`window.__nolvi_open_settings()`);
    await app.waitFor(() => app.script(`return !!document.querySelector('.settings-panel')`), 5000, 'settings');
    await app.script(PAGE_HELPERS);

    const results = { ours: [], bare: [] };
    const run = async (kind, size) => {
      const r = await app.run(`return await window.__refit(args[0], args[1]);`, [kind, size]);
      if (!r.done || r.panes !== PANES) throw new Error(`${kind}: not re-fitted (${JSON.stringify(r)})`);
      results[kind].push(r);
      await sleep(300);
    };
    // Ours first, with the settings panel open as a user has it; then the bare terminals on top.
    for (let round = 0; round < ROUNDS; round++) await run('ours', round % 2 ? 13 : 17);
    await app.script(library('@xterm/xterm/lib/xterm.js'));
    await app.script(library('@xterm/addon-fit/lib/addon-fit.js'));
    // The panes take xterm.js's style sheet in their own roots; the bare terminals need it in the page.
    await app.script(`document.head.append(Object.assign(document.createElement('style'), { textContent: arguments[0] }))`, [
      library('@xterm/xterm/css/xterm.css'),
    ]);
    await app.script(BARE_TERMINALS);
    await sleep(500);
    for (let round = 0; round < ROUNDS; round++) await run('bare', round % 2 ? 13 : 17);

    console.log(`font-size change with ${PANES} panes, ${ROUNDS} rounds (13 px ↔ 17 px), load average ${loadavg()[0].toFixed(1)}`);
    for (const kind of ['ours', 'bare']) {
      const ms = results[kind].map((r) => r.ms);
      const frames = results[kind].map((r) => r.frames);
      const label = kind === 'ours' ? 'Nolvi (slider → store → every pane)' : 'bare xterm.js (options + fit)';
      console.log(
        `  ${label.padEnd(38)} median ${median(ms).toFixed(1)} ms, worst ${Math.max(...ms).toFixed(1)} ms; frames until all re-fitted: ${frames.join(' ')}`,
      );
    }
    const ratio = median(results.ours.map((r) => r.ms)) / median(results.bare.map((r) => r.ms));
    console.log(`  ratio ours / bare (median): ${ratio.toFixed(2)}`);
  } finally {
    await app.close();
  }
}

await main();
