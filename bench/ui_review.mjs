// The review view on a large diff, in the real window under Xvfb: the time
// from the press of a pane's "Review changes" to the first frame with diff
// lines in it, the longest frame while the whole diff is scrolled through,
// and how many lines the page holds at once. Baseline in the same run: the
// `git_review_diff` call alone through the bridge (git, transport and JSON,
// no drawing).
//
// Usage: script/setup && NOLVI_BIN=build/nolvi node bench/ui_review.mjs
// Options in the environment: LINES (changed lines, default 5000), ROUNDS (default 5).
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { App, makeHome, writeState } from '../tests/e2e/harness.mjs';

const LINES = Number(process.env.LINES ?? 5000);
const ROUNDS = Number(process.env.ROUNDS ?? 5);

/** A repository whose working tree changes about LINES lines over 20 files (half removed, half added) against its commit. */
function repository(home) {
  const repo = join(home, 'code', 'big');
  mkdirSync(repo, { recursive: true });
  const git = (...args) => execFileSync('git', args, { cwd: repo, env: { ...process.env, HOME: home } });
  writeFileSync(join(home, '.gitconfig'), '[user]\n\tname = Bench\n\temail = bench@example.invalid\n');
  git('init', '-q', '-b', 'main');
  const files = 20;
  const per = Math.ceil(LINES / 2 / files);
  const body = (f, tag) =>
    Array.from({ length: per * 2 }, (_, i) => (i % 2 ? `  const value${i} = compute(${f}, ${i}); // ${tag}` : `  keep(${f}, ${i});`)).join('\n') + '\n';
  for (let f = 0; f < files; f++) writeFileSync(join(repo, `module${f}.ts`), body(f, 'before'));
  git('add', '-A');
  git('commit', '-q', '-m', 'base');
  for (let f = 0; f < files; f++) writeFileSync(join(repo, `module${f}.ts`), body(f, 'after'));
  return repo;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

const home = makeHome();
const repo = repository(home);
writeState(home, { current_cwd: repo });
const app = await App.start({ home, env: { SHELL: '/bin/sh' } });
try {
  const pane = await app.spawn('shell');
  const button = `[data-pane-cell="${pane}"] .pane-review`;
  await app.waitFor(() => app.exists(button), 10000, 'the review button');
  const call = [], draw = [], longest = [];
  let held = 0, total = 0;
  for (let round = 0; round < ROUNDS; round++) {
    const called = await app.run(
      `const t = performance.now();
       const answer = await window.__nolvi_bridge.invoke('git_review_diff', { cwd: args[0] });
       const ms = performance.now() - t;
       const lines = answer.diff.split('\\n').filter((l) => /^[ +-]/.test(l) && !/^(\\+\\+\\+|---) /.test(l)).length;
       return { ms, lines };`,
      [repo],
    );
    call.push(called.ms);
    total = called.lines;
    const frame = () => 'await new Promise((r) => requestAnimationFrame(() => r()));';
    draw.push(
      await app.run(
        `const t = performance.now();
         document.querySelector(args[0]).click();
         while (!document.querySelector('.rv-block .diff-line')) ${frame()}
         ${frame()}
         return performance.now() - t;`,
        [button],
      ),
    );
    // Scrolls to the end a viewport at a time, one step a frame, noting the longest frame.
    const scrolled = await app.run(
      `const box = document.querySelector('.rv-scroll');
       let last = performance.now(), worst = 0, most = 0;
       while (box.scrollTop + box.clientHeight < box.scrollHeight - 1) {
         box.scrollTop += box.clientHeight;
         ${frame()}
         const now = performance.now();
         worst = Math.max(worst, now - last);
         last = now;
         most = Math.max(most, document.querySelectorAll('.rv-block .diff-line').length);
       }
       return { worst, most };`,
    );
    longest.push(scrolled.worst);
    held = Math.max(held, scrolled.most);
    await app.run(`document.querySelector('.rv-panel .modal-close').click();
      while (document.querySelector('.rv-panel')) await new Promise((r) => requestAnimationFrame(() => r()));`);
  }
  const ms = (x) => `${x.toFixed(0)} ms`;
  console.log(`review of ${LINES} changed lines in 20 files (${total} diff lines with context), ${ROUNDS} rounds, load ${loadavg()[0].toFixed(2)}`);
  console.log(`  git_review_diff call alone (baseline): median ${ms(median(call))}`);
  console.log(`  press → first frame with lines:        median ${ms(median(draw))} (${(median(draw) / median(call)).toFixed(2)}× the call)`);
  console.log(`  longest frame scrolling to the end:    median ${ms(median(longest))}, worst ${ms(Math.max(...longest))}`);
  console.log(`  diff lines in the page at once:        at most ${held} of ${total}`);
} finally {
  await app.close();
}
