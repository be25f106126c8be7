// Panes printing as fast as they can must leave the window usable: another
// pane still answers typed commands, and a flooding pane stops on Ctrl+C
// with its output intact up to that point.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { App, ELEMENT } from './harness.mjs';

const KEY = { enter: '\uE007', control: '\uE009' };
const FLOODS = ['yes', 'seq 1 1000000000', 'yes "$(printf "\\033[3%dmcolour\\033[0m " 1 2 3 4 5 6)"'];
let app;

before(async () => {
  app = await App.start({ env: { SHELL: '/bin/bash' } });
});

after(async () => {
  await app?.close();
});

async function element(using, value) {
  return (await app.driver.request('POST', '/element', { using, value }))[ELEMENT];
}

function keys(sequence) {
  return app.driver.request('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: sequence }] });
}

const type = (text) => keys([...text].flatMap((ch) => [{ type: 'keyDown', value: ch }, { type: 'keyUp', value: ch }]));
const ctrlC = () =>
  keys([
    { type: 'keyDown', value: KEY.control },
    { type: 'keyDown', value: 'c' },
    { type: 'keyUp', value: 'c' },
    { type: 'keyUp', value: KEY.control },
  ]);

const paneIds = () => app.script(`return [...document.querySelectorAll('[data-pane-host]')].map((e) => e.getAttribute('data-pane-host'))`);
const lines = (id) =>
  app.script(
    `return [...document.querySelectorAll('[data-pane-alive="' + arguments[0] + '"] .xterm-rows > div')]
       .map((row) => row.textContent.replace(/\\u00a0/g, ' ').trim())`,
    [id],
  );

async function spawnShells(n) {
  await app.waitFor(() => app.script(`return !!document.querySelector('.empty-workspace')`), 15000, 'empty card');
  for (let i = 0; i < n; i++) {
    await app.click(await element('xpath', "//button[normalize-space(.)='+ New Shell']"));
    await app.waitFor(async () => (await paneIds()).length === i + 1, 15000, `pane ${i + 1}`);
  }
  const ids = await paneIds();
  for (const id of ids) {
    await app.waitFor(() => app.script(`return !!document.querySelector('[data-pane-alive="${id}"] .xterm')`), 10000, 'terminal');
  }
  return ids;
}

async function run(id, command) {
  await app.click(await element('css selector', `[data-pane-alive="${id}"] .xterm-screen`));
  await type(command + KEY.enter);
}

test('a quiet pane answers while others flood, and a flood stops on Ctrl+C', async () => {
  const ids = await spawnShells(FLOODS.length + 1);
  const quiet = ids.at(-1);
  for (const [i, command] of FLOODS.entries()) await run(ids[i], command);
  await app.waitFor(async () => (await lines(ids[0])).filter((l) => l === 'y').length > 5, 15000, 'flood under way');

  await run(quiet, 'echo $((6*7))');
  await app.waitFor(async () => (await lines(quiet)).includes('42'), 60000, 'the quiet pane answers');

  for (const id of ids.slice(0, FLOODS.length)) {
    await app.click(await element('css selector', `[data-pane-alive="${id}"] .xterm-screen`));
    await ctrlC();
    await type('echo done-$((1+1))' + KEY.enter);
    await app.waitFor(async () => (await lines(id)).includes('done-2'), 60000, `pane ${id} back at its prompt`);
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
