// What an idle window costs: the processor time of Nolvi's processes (the app
// and its WebKit processes) while nothing happens, read from /proc, with 20
// quiet shell panes open and one of them focused as a user leaves it. The
// baseline, in the same run, is the same window with no pane. The X server's
// time is shown beside it: the page's repaints are drawn there.
//
// Usage: script/setup && NOLVI_BIN=build/nolvi node bench/ui_idle.mjs
// Options in the environment: PANES (default 20), SAMPLE_SECONDS (default 30),
// SETTLE_SECONDS (from the click into a pane to the sample, default 15: a
// cursor blinks for 10 s after the last key press or focus, then rests),
// KIND ("shell", or "claude": a stand-in that reports one finished turn through
// Nolvi's hook program, as Claude Code's hooks do, and waits at its prompt).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { dirname, join } from 'node:path';
import { App, NOLVI_BIN, descendants, makeHome, putProgram, sleep, writeState } from '../tests/e2e/harness.mjs';

const PANES = Number(process.env.PANES ?? 20);
const SECONDS = Number(process.env.SAMPLE_SECONDS ?? 30);
const SETTLE_SECONDS = Number(process.env.SETTLE_SECONDS ?? 15);
const KIND = process.env.KIND ?? 'shell';
const STAND_IN_CLAUDE = `#!/bin/sh
printf '{"hook_event_name":"Stop","session_id":"%s","cwd":"%s"}' "$2" "$PWD" | "${join(dirname(NOLVI_BIN), 'nolvi-hook')}"
echo "claude stand-in ready"
exec sleep 100000
`;
const TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

/** User and system time of `pid` in clock ticks; 0 once it is gone. */
function cpuTicks(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

/** Percent of one core used by each group of processes over `seconds`. */
async function sample(groups, seconds) {
  const before = groups.map((pids) => pids.map(cpuTicks));
  const start = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const wall = Number(process.hrtime.bigint() - start) / 1e9;
  return groups.map((pids, g) => {
    const ticks = pids.reduce((sum, pid, i) => sum + cpuTicks(pid) - before[g][i], 0);
    return (100 * ticks) / TICKS / wall;
  });
}

function homeWith(panes) {
  const home = makeHome();
  const sessions = Array.from({ length: panes }, (_, i) => ({ label: `${KIND} ${i + 1}`, cwd: home, kind: KIND, color: null }));
  writeState(home, { sessions });
  putProgram(home, 'claude', STAND_IN_CLAUDE);
  return home;
}

async function idleCost(panes) {
  const app = await App.start({ home: homeWith(panes), env: { SHELL: '/bin/bash' } });
  try {
    await app.waitFor(
      () => app.script(
        `const rows = terminalElements('[data-pane-alive]', '.xterm-rows');
         return rows.length === arguments[0] && rows.every((r) => r.textContent.trim() !== '');`,
        [panes],
      ),
      120000,
      `${panes} prompts`,
    );
    // Where a user leaves the window: typing in a pane.
    if (panes > 0) await app.click(await app.find('[data-pane-alive] .terminal-shadow-host'));
    await sleep(SETTLE_SECONDS * 1000); // bursts settle, first polls done, the cursor rests
    const appPid = app.appPid();
    const nolvi = [appPid, ...descendants(appPid).filter((p) => p.name.startsWith('WebKit')).map((p) => p.pid)];
    const [ours, x] = await sample([nolvi, [app.displayServer.pid]], SECONDS);
    return { ours, x };
  } finally {
    await app.close();
  }
}

console.log(
  `idle cost over ${SECONDS} s, ${SETTLE_SECONDS} s after the click into a pane, percent of one core (load average at start ${loadavg()[0].toFixed(2)})`,
);
const empty = await idleCost(0);
console.log(`  no pane (baseline):   Nolvi ${empty.ours.toFixed(2)} %   X server ${empty.x.toFixed(2)} %`);
const full = await idleCost(PANES);
console.log(
  `  ${String(PANES).padStart(2)} quiet ${KIND} panes: Nolvi ${full.ours.toFixed(2)} %   X server ${full.x.toFixed(2)} %` +
    `   (${(full.ours - empty.ours).toFixed(2)} points over the baseline)`,
);
