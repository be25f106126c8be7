// From the hook program's exit to the page holding its "pane:state" event,
// through the real window under Xvfb. Each sample runs the hook program with a
// payload that changes the pane's state, notes the moment it exited, and asks
// the page when the event arrived (both clocks are the machine's wall clock).
// Usage: NOLVI_BIN=build/nolvi node bench/hook_event.mjs   (SAMPLES, default 200)
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { App, NOLVI_BIN, sleep } from '../tests/e2e/harness.mjs';

const SAMPLES = Number(process.env.SAMPLES ?? 200);
const PANE = '0f8e2a4c-5b6d-4e7f-8a9b-0c1d2e3f4a5b';
const hook = join(dirname(NOLVI_BIN), 'nolvi-hook');

const app = await App.start();
try {
  await app.waitFor(() => app.script('return !!document.querySelector(".empty-workspace, .start-screen, .app")'), 20000, 'page');
  // The watch starts with the settings file, which the page writes at start.
  await app.invoke('ensure_nolvi_hook_settings');
  await app.run(`window.__arrivals = [];
    await window.__nolvi_bridge.listen('pane:state', (p) => window.__arrivals.push([Date.now(), p.state]));`);
  const gaps = [];
  for (let i = 0; i < SAMPLES; i++) {
    // Alternate, so every run changes the state file.
    const event = i % 2 ? { hook_event_name: 'Stop' } : { hook_event_name: 'UserPromptSubmit', prompt: 'go' };
    const expected = i % 2 ? 'done' : 'working';
    const before = (await app.script('return window.__arrivals.length')) ?? 0;
    spawnSync(hook, [], { input: JSON.stringify({ session_id: PANE, cwd: '/tmp', ...event }), env: { ...app.env, NOLVI_PANE_ID: PANE } });
    const exited = Date.now();
    const arrival = await app.waitFor(
      async () => (await app.script('return window.__arrivals.slice(arguments[0])', [before])).find(([, s]) => s === expected),
      5000,
      'event',
    );
    gaps.push(Math.max(0, arrival[0] - exited));
    await sleep(20);
  }
  gaps.sort((a, b) => a - b);
  const at = (q) => gaps[Math.min(gaps.length - 1, Math.floor(gaps.length * q))];
  console.log(`hook exit -> page event (${SAMPLES} samples): median ${at(0.5)} ms, p95 ${at(0.95)} ms, max ${gaps.at(-1)} ms (target p95 under 100 ms)`);
} finally {
  await app.close();
}
