// Panes printing as fast as they can must leave the window usable: another
// pane still answers typed commands, and a flooding pane stops on Ctrl+C
// with its output intact up to that point.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { App, KEY } from './harness.mjs';

const FLOODS = ['yes', 'seq 1 1000000000', 'yes "$(printf "\\033[3%dmcolour\\033[0m " 1 2 3 4 5 6)"'];
let app;

before(async () => {
  app = await App.start({ env: { SHELL: '/bin/bash' } });
});

after(async () => {
  await app?.close();
});

test('a quiet pane answers while others flood, and a flood stops on Ctrl+C', async () => {
  const ids = [];
  for (let i = 0; i <= FLOODS.length; i++) ids.push(await app.spawn('shell'));
  const quiet = ids.at(-1);
  for (const [i, command] of FLOODS.entries()) await app.runInPane(ids[i], command);
  await app.waitFor(async () => (await app.terminalLines(ids[0])).filter((l) => l === 'y').length > 5, 15000, 'flood under way');

  await app.runInPane(quiet, 'echo $((6*7))');
  await app.waitForLine(quiet, '42', 60000);

  for (const id of ids.slice(0, FLOODS.length)) {
    await app.click(await app.find(`[data-pane-alive="${id}"] .xterm-screen`));
    await app.pressKeys(KEY.control, 'c');
    await app.typeKeys('echo done-$((1+1))' + KEY.enter);
    await app.waitForLine(id, 'done-2', 60000);
  }
  // The numbers came through in order, none lost between chunks.
  const numbers = (await app.script(
    `return document.querySelector('[data-pane-alive="' + arguments[0] + '"]').querySelector('.xterm-rows').innerText`,
    [ids[1]],
  ))
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => /^\d+$/.test(l))
    .map(Number);
  assert.ok(numbers.length > 3, 'numbers on screen');
  for (let i = 1; i < numbers.length; i++) assert.equal(numbers[i], numbers[i - 1] + 1);
});

