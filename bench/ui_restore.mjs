// How fast a saved state comes back: the app starts with saved shell panes
// and the clock runs from the app's process start (read from /proc) until
// every pane's terminal shows its prompt. Meanwhile the page is asked a
// trivial question again and again; the slowest answer says how long the
// window stopped answering. Baseline in the same run: one saved pane.
//
// Usage: script/setup && NOLVI_BIN=build/nolvi node bench/ui_restore.mjs
// Options in the environment: PANES (default 20), ROUNDS (default 3).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { App, makeHome, writeState } from '../tests/e2e/harness.mjs';

const PANES = Number(process.env.PANES ?? 20);
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

/** The wall-clock time (ms) at which process `pid` started. */
function startedAt(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const startTicks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  const uptime = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  return Date.now() - (uptime - startTicks / TICKS) * 1000;
}

function homeWith(panes) {
  const home = makeHome();
  const sessions = Array.from({ length: panes }, (_, i) => ({ label: `shell ${i + 1}`, cwd: home, kind: 'shell', color: null }));
  writeState(home, { sessions });
  return home;
}

/** Milliseconds from process start to the first and to the last prompt drawn, and the slowest page answer meanwhile. */
async function restore(panes) {
  const app = await App.start({ home: homeWith(panes), env: { SHELL: '/bin/bash' } });
  try {
    const origin = startedAt(app.appPid());
    let first = 0;
    let slowest = 0;
    for (;;) {
      const asked = Date.now();
      const [drawn, at] = await app.script(
        `return [terminalElements('[data-pane-alive]', '.xterm-rows').filter((r) => r.textContent.trim() !== '').length, Date.now()]`,
      );
      slowest = Math.max(slowest, Date.now() - asked);
      if (drawn > 0 && !first) first = at - origin;
      if (drawn === panes) return { first, all: at - origin, slowest };
      if (Date.now() - origin > 60000) throw new Error(`only ${drawn} of ${panes} panes drawn after 60 s`);
    }
  } finally {
    await app.close();
  }
}

const best = (runs, key) => Math.min(...runs.map((r) => r[key]));
const median = (runs, key) => runs.map((r) => r[key]).sort((a, b) => a - b)[Math.floor(runs.length / 2)];
console.log(`restore, ms from the app's start (best of ${ROUNDS}; load average at start ${loadavg()[0].toFixed(2)})`);
const results = { one: [], many: [] };
// Alternating, so both feel the same load.
for (let round = 0; round < ROUNDS; round++) {
  results.one.push(await restore(1));
  results.many.push(await restore(PANES));
}
const one = best(results.one, 'all');
console.log(`  1 saved pane (baseline):   drawn ${one}`);
console.log(
  `  ${PANES} saved shell panes:     first drawn ${best(results.many, 'first')}, all drawn ${best(results.many, 'all')}` +
    ` (${(best(results.many, 'all') / one).toFixed(2)}x baseline); slowest page answer meanwhile ${median(results.many, 'slowest')} (median)`,
);
console.log(`  every run, all drawn: ${results.many.map((r) => r.all).join(', ')}; slowest answers: ${results.many.map((r) => r.slowest).join(', ')}`);
