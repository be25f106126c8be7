// An agent in its own git worktree, in the real window: started from the
// spawn controls with a branch git accepts, grouped under its project with a
// worktree mark, its changes reviewed, and its worktree kept when closing it
// would lose work.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App, KEY, makeHome, putProgram, recordingProgram, writeState } from './harness.mjs';

let home;
let app;
let repo;

const git = (cwd, ...args) => execFileSync('git', args, { cwd, env: { ...process.env, HOME: home } });

before(async () => {
  home = makeHome();
  repo = join(home, 'code', 'shop');
  mkdirSync(repo, { recursive: true });
  writeFileSync(join(home, '.gitconfig'), '[user]\n\tname = Test\n\temail = test@example.invalid\n');
  git(repo, 'init', '-q', '-b', 'main');
  writeFileSync(join(repo, 'cart.txt'), 'apples\npears\n');
  writeFileSync(join(repo, 'old.txt'), 'to be renamed\n');
  git(repo, 'add', '-A');
  git(repo, 'commit', '-q', '-m', 'first');
  putProgram(home, 'claude', recordingProgram('claude'));
  writeState(home, { current_cwd: repo });
  app = await App.start({ home, env: { SHELL: '/bin/sh' } });
  await app.waitFor(() => app.exists('.sidebar'), 15000, 'sidebar');
});

after(async () => {
  await app?.close();
});

const dialogError = () => app.textOf('.wt-dialog .wt-error');

test('an agent starts in a new worktree, grouped under its project with a mark, and its changes are reviewed', async () => {
  await app.click(await app.find('.sb-worktree-button'));
  await app.waitFor(() => app.exists('.context-menu'), 5000, 'the worktree menu');
  await app.clickButton('Claude in a new worktree…');
  await app.waitFor(() => app.exists('.wt-dialog input'), 5000, 'the new worktree dialog');
  const offered = await app.script(`return document.querySelector('.wt-dialog input').value`);
  assert.match(offered, /^claude\/[a-z]+-[a-z]+$/);
  await app.waitFor(async () => (await app.script(`return document.querySelectorAll('.wt-dialog input')[1].value`)) === 'main', 5000, 'the base');

  // A name git refuses is refused with git's reason, and nothing is made.
  const branch = await app.find('.wt-dialog input');
  await app.click(branch);
  await app.typeKeys('a', [KEY.control]);
  await app.typeKeys('my feature' + KEY.enter);
  await app.waitFor(dialogError, 5000, 'the refusal');
  assert.equal(await dialogError(), "'my feature' is not a valid branch name");
  assert.equal(existsSync(join(home, 'code', 'shop.worktrees')), false);

  await app.typeKeys('a', [KEY.control]);
  await app.typeKeys('feature/cart' + KEY.enter);
  const worktree = join(home, 'code', 'shop.worktrees', 'feature', 'cart');
  const id = await app.waitFor(async () => (await app.paneIds())[0], 15000, 'the new pane');
  await app.waitForLine(id, 'claude stand-in ready');
  assert.equal(await app.exists('.wt-dialog'), false);
  assert.equal(git(worktree, 'branch', '--show-current').toString().trim(), 'feature/cart');

  // Under the project "shop" and its branch, marked as a worktree.
  await app.waitFor(() => app.exists(`[data-session-row="${id}"] [data-worktree-mark]`), 10000, 'the worktree mark');
  const rows = await app.script(`return [...document.querySelectorAll('.sb-rows > *')].map((r) =>
    (r.dataset.groupRow ? 'G ' : r.dataset.sessionRow ? 'S ' : 'B ') + (r.querySelector('.sb-label')?.textContent ?? ''))`);
  assert.deepEqual(rows, ['G shop', 'B feature/cart', `S ${await app.textOf(`[data-session-row="${id}"] .sb-label`)}`]);

  // The project's menu offers the same in the tree.
  await app.rightClick(await app.find('[data-group-row] .sb-label'));
  await app.waitFor(() => app.exists('.context-menu'), 5000, 'the project menu');
  const items = await app.script(`return [...document.querySelectorAll('.context-menu-item')].map((e) => e.textContent)`);
  assert.deepEqual(items.slice(0, 3), ['Claude in a new worktree…', 'Codex in a new worktree…', 'Shell in a new worktree…']);
  await app.typeKeys(KEY.escape);

  // What the agent did: a commit with a rename, then a new, a changed and a binary file.
  git(worktree, 'mv', 'old.txt', 'renamed.txt');
  git(worktree, 'commit', '-q', '-m', 'rename');
  writeFileSync(join(worktree, 'cart.txt'), 'apples\npears\nplums\n');
  writeFileSync(join(worktree, 'checkout.txt'), 'pay\n');
  writeFileSync(join(worktree, 'logo.png'), Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 0, 1, 2]));
  await app.click(await app.find(`[data-pane-cell="${id}"] .pane-review`));
  await app.waitFor(() => app.exists('.rv-file'), 10000, 'the review view');
  const files = await app.script(`return [...document.querySelectorAll('.rv-file')].map((e) =>
    e.querySelector('.rv-status').textContent + ' ' + e.querySelector('.rv-name').textContent)`);
  assert.deepEqual(files, ['M cart.txt', 'A checkout.txt', 'A logo.png', 'R renamed.txt']);
  assert.match(await app.textOf('.rv-panel .modal-titles h2'), /^Changes on feature\/cart/);
  assert.match(await app.textOf('.rv-panel .modal-titles p'), /^Against main, /);
  assert.ok(await app.exists('.rv-block .diff-code-insert'));
  if (process.env.NOLVI_E2E_SHOTS) app.captureScreen(join(process.env.NOLVI_E2E_SHOTS, 'review.png'));
  await app.typeKeys(KEY.escape);
  await app.waitFor(async () => !(await app.exists('.rv-panel')), 5000, 'the review view closed');

  // Closing the pane offers removal, which uncommitted work forbids; the worktree stays.
  await app.click(await app.find(`[data-pane-cell="${id}"] [title="Kill session"]`));
  await app.waitFor(() => app.alertText().catch(() => null), 5000, 'confirmation');
  await app.acceptAlert();
  await app.waitFor(() => app.exists('.wt-loss'), 10000, 'the removal dialog');
  const sections = await app.script(`return [...document.querySelectorAll('.wt-loss')].map((s) =>
    [s.querySelector('h3').textContent, [...s.querySelectorAll('li')].map((e) => e.textContent)])`);
  assert.deepEqual(sections.slice(0, 2), [
    ['Uncommitted changes 1', ['cart.txt']],
    ['Untracked files 2', ['checkout.txt', 'logo.png']],
  ]);
  assert.equal(sections[2][0], 'feature/cart is not merged into main and not pushed');
  assert.match(sections[2][1][0], /^[0-9a-f]+ rename$/);
  assert.equal(await app.script(`return document.querySelector('.wt-footer .danger-button').disabled`), true);
  if (process.env.NOLVI_E2E_SHOTS) app.captureScreen(join(process.env.NOLVI_E2E_SHOTS, 'remove.png'));
  await app.clickButton('Keep worktree');
  await app.waitFor(async () => !(await app.exists('.wt-dialog')), 5000, 'the dialog closed');
  assert.ok(existsSync(join(worktree, 'checkout.txt')));
});
