// Search while typing, through the real window under Xvfb: the page calls
// search_conversations once per key, 120 ms apart, for a 12-character query
// found nowhere (so every search would read the whole store), the way a
// search box without a debounce would. Each call supersedes the ones still
// running. Prints the backend's CPU time over the typing and the time from
// the last key to the final results, beside one full scan alone and
// `rg -i -F -j1` over the same files in the same run.
// Usage: NOLVI_BIN=build/nolvi node bench/search_typing.mjs
// Environment: STORE (default /tmp/nolvi-history-bench, written by
// bench/history_bench.sh or bench/gen_transcripts.py), RUNS (default 3).
import { execFileSync } from 'node:child_process';
import { readFileSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { App, makeHome } from '../tests/e2e/harness.mjs';

const store = process.env.STORE ?? '/tmp/nolvi-history-bench';
const runs = Number(process.env.RUNS ?? 3);
const query = 'zqxjvbenchwd';
const keyMs = 120;

const home = makeHome();
symlinkSync(join(store, 'home', '.claude'), join(home, '.claude'));

// User + system time of a process, all threads, in milliseconds.
function cpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

const app = await App.start({ home });
try {
  const pid = app.appPid();
  const full = [], typingCpu = [], lastKey = [], rg = [], superseded = [];
  for (let run = 0; run < runs; run++) {
    // One full scan alone.
    let cpu = cpuMs(pid);
    const fullMs = await app.run(
      `const t = performance.now();
       await window.__nolvi_bridge.invoke('search_conversations', { query: args[0], limit: 80 });
       return performance.now() - t;`,
      [query],
    );
    full.push({ ms: fullMs, cpu: cpuMs(pid) - cpu });

    // Typing: one call per key from the second on.
    cpu = cpuMs(pid);
    const typed = await app.run(
      `const [query, keyMs] = args;
       const bridge = window.__nolvi_bridge;
       const calls = [];
       let lastSent = 0;
       for (let n = 2; n <= query.length; n++) {
         lastSent = performance.now();
         calls.push(bridge.invoke('search_conversations', { query: query.slice(0, n), limit: 80 })
           .then(() => ({ ok: true, at: performance.now() }), () => ({ ok: false, at: performance.now() })));
         if (n < query.length) await new Promise((r) => setTimeout(r, keyMs));
       }
       const answers = await Promise.all(calls);
       const last = answers[answers.length - 1];
       return { ok: last.ok, lastKeyMs: last.at - lastSent, superseded: answers.filter((a) => !a.ok).length };`,
      [query, keyMs],
    );
    if (!typed.ok) throw new Error('the last search did not answer');
    typingCpu.push(cpuMs(pid) - cpu);
    lastKey.push(typed.lastKeyMs);
    superseded.push(typed.superseded);

    const t = process.hrtime.bigint();
    try {
      execFileSync('rg', ['-i', '-F', '-j1', '-c', query, join(store, 'home', '.claude', 'projects')]);
    } catch (e) {
      if (e.status !== 1) throw e; // 1: no match
    }
    rg.push(Number(process.hrtime.bigint() - t) / 1e6);
  }
  const fullMs = median(full.map((f) => f.ms)), fullCpu = median(full.map((f) => f.cpu));
  console.log(`store ${store}, query "${query}" (no match), ${runs} runs, medians`);
  console.log(`one full scan:          ${fullMs.toFixed(0)} ms wall, ${fullCpu.toFixed(0)} ms CPU`);
  console.log(`rg -i -F -j1 (baseline): ${median(rg).toFixed(0)} ms wall`);
  console.log(`typing ${query.length} keys at ${keyMs} ms: ${median(typingCpu).toFixed(0)} ms CPU ` +
    `(${(median(typingCpu) / fullCpu).toFixed(2)}x one full scan; target at most 3x), ` +
    `${median(superseded)} of ${query.length - 1} calls superseded`);
  console.log(`last key -> final results: ${median(lastKey).toFixed(0)} ms ` +
    `(${(median(lastKey) / fullMs).toFixed(2)}x one full scan; target at most 1.5x)`);
} finally {
  await app.close();
}
