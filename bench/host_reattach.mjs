// A window attaching to sessions that kept running in the session host: 20
// live shells, each with 1 MiB of output in its replay, and the time from the
// page's start until every pane has drawn its session's last line, and the
// slowest answer of the page to a trivial question asked again and again
// meanwhile (how long the window stopped answering). Absolute figures
// (target: within 1 s); bench_host's "reattach" gives the backend's share.
//
//   NOLVI_BIN=build/nolvi node bench/host_reattach.mjs      (SESSIONS, ROUNDS)
import { spawn } from 'node:child_process';
import { rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { App, NOLVI_BIN, appEnv, endHosts, makeHome, sleep } from '../tests/e2e/harness.mjs';

const SESSIONS = Number(process.env.SESSIONS ?? 20);
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const REPLAY = 1 << 20;

const home = makeHome();

/** Calls of the host protocol through `nolvi-host --stdio`; answers by call. */
async function host(calls) {
  const child = spawn(join(dirname(NOLVI_BIN), 'nolvi-host'), ['--stdio'], { env: appEnv(home, {}), stdio: ['pipe', 'pipe', 'inherit'] });
  const answers = new Map();
  const done = new Promise((resolve) => {
    createInterface({ input: child.stdout }).on('line', (line) => {
      const message = JSON.parse(line);
      if (message.id === undefined) return;
      answers.set(message.id, message.ok ?? message.err);
      if (answers.size === calls.length) resolve();
    });
  });
  child.stdin.write(JSON.stringify({ hello: { protocol: 1, program: 'bench', version: 'bench' } }) + '\n');
  calls.forEach(([cmd, args], i) => child.stdin.write(JSON.stringify({ id: i + 1, cmd, args }) + '\n'));
  await done;
  child.stdin.end();
  return calls.map((_, i) => answers.get(i + 1));
}

// Log-like lines, a little more than the replay keeps.
const file = join(home, 'output.txt');
let text = '';
for (let i = 0; text.length < REPLAY + (REPLAY >> 2); i++) text += `2026-01-01T00:00:00Z INFO worker ${i % 97} processed item ${i} in 12ms\n`;
writeFileSync(file, text);
const spawned = await host(
  Array.from({ length: SESSIONS }, (_, i) => [
    'pty_spawn',
    { label: `s${i}`, cwd: home, command: 'sh', args: ['-c', `cat ${file}; printf 'END-${i}'; exec sleep 100000`], rows: 24, cols: 80 },
  ]),
);
const ids = spawned.map((info) => info.id);
for (;;) {
  const replays = await host(ids.map((id) => ['pty_replay', { id }]));
  if (replays.every((r) => r.end >= text.length)) break;
  await sleep(100);
}

/**
 * The page's own marks of its start (a build that sets them): its script,
 * the sessions' tails in, the first and last terminal made, and, once every
 * pane's history has taken its place, the last of them.
 */
async function timeline(app) {
  const marks = () =>
    app.script(`const at = (name) => performance.getEntriesByName(name).map((m) => m.startTime);
                return { script: at('nolvi:script'), tails: at('nolvi:tails'), terminals: at('nolvi:terminal'), histories: at('nolvi:history') };`);
  let seen = await marks();
  if (seen.script.length === 0) return {};
  const until = Date.now() + 120000;
  while (seen.histories.length < SESSIONS && Date.now() < until) {
    await sleep(200);
    seen = await marks();
  }
  const last = (list) => (list.length > 0 ? Math.max(...list) : NaN);
  return {
    script: seen.script[0],
    tails: last(seen.tails),
    firstTerminal: Math.min(...seen.terminals),
    lastTerminal: last(seen.terminals),
    histories: seen.histories.length >= SESSIONS ? last(seen.histories) : NaN,
  };
}

const times = [];
const slowest = [];
const splits = [];
try {
  for (let round = 0; round < ROUNDS; round++) {
    const app = await App.start({ home, env: { SHELL: '/bin/sh' } });
    try {
      // From the page's start (its navigation) until each pane shows its last line.
      let worst = 0;
      for (;;) {
        const asked = Date.now();
        const [done, at] = await app.script(
          `const ids = arguments[0];
           const drawn = (id, i) => terminalElements('[data-pane-alive="' + id + '"]', '.xterm-rows > div')
             .some((row) => row.textContent.includes('END-' + i));
           return [ids.every(drawn), performance.now()];`,
          [ids],
        );
        worst = Math.max(worst, Date.now() - asked);
        if (done) {
          times.push(at);
          break;
        }
      }
      slowest.push(worst);
      splits.push({ ...(await timeline(app)), drawn: times[times.length - 1] });
    } finally {
      await app.close({ keepHome: true, keepSessions: true });
    }
  }
} finally {
  await endHosts(join(home, 'run'));
  rmSync(home, { recursive: true, force: true });
}
times.sort((a, b) => a - b);
console.log(`reattach: ${SESSIONS} live sessions with ${REPLAY >> 20} MiB of replay each, ${ROUNDS} window starts`);
console.log(`  page start -> every pane drawn: median ${times[times.length >> 1].toFixed(0)} ms, each ${times.map((t) => t.toFixed(0)).join(', ')} ms (target <= 1000)`);
console.log(`  slowest page answer meanwhile: ${slowest.join(', ')} ms`);
if (splits.some((split) => split.script !== undefined)) {
  const phases = [
    ['page script starts', 'script'],
    ['sessions\' tails in', 'tails'],
    ['first terminal made', 'firstTerminal'],
    ['last terminal made', 'lastTerminal'],
    ['every screen drawn', 'drawn'],
    ['every history in', 'histories'],
  ];
  console.log('  from page start, each round:');
  for (const [name, key] of phases) console.log(`    ${name.padEnd(22)} ${splits.map((split) => (split[key] ?? NaN).toFixed(0).padStart(6)).join(' ')} ms`);
}
