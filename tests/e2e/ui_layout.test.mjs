// Manual tiling in the real window: the split button, and the saved tree
// after a restart (the respawned panes take the old panes' places).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import { App, makeHome, ELEMENT, writeState } from './harness.mjs';

const env = { SHELL: '/bin/bash' };
let home;
let app;

before(async () => {
  home = makeHome();
  writeState(home, { settings: { defaultAutoTile: false } });
  app = await App.start({ home, env });
});

after(async () => {
  await app?.close();
});

/** The tiles react-mosaic draws: [pane id or null, label, has a live terminal]. */
const tiles = () =>
  app.script(`return [...document.querySelectorAll('.mosaic-window')].map((w) => {
    const host = w.querySelector('[data-pane-host]');
    return [host && host.getAttribute('data-pane-host'), w.querySelector('.pane-label')?.textContent ?? null,
            !!w.querySelector('[data-pane-alive] .terminal-shadow-host')];
  })`);

const leaves = (node) => (typeof node === 'string' ? [node] : node ? [...leaves(node.first), ...leaves(node.second)] : []);
const shape = (node) =>
  typeof node === 'string' ? 'leaf' : { direction: node.direction, first: shape(node.first), second: shape(node.second), splitPercentage: node.splitPercentage };

let savedShape;
let labelsInPlace;
let oldIds;

test('the split button puts a new pane of the same kind to the right of its pane', async () => {
  const first = await app.spawn('shell');
  await app.spawn('shell');
  // Splitting the first pane puts the new pane between the two.
  const split = await app.driver.request('POST', '/element', {
    using: 'xpath',
    value: `//div[contains(@class,'mosaic-window')][.//*[@data-pane-host='${first}']]//button[@title='Split right']`,
  });
  await app.click(split[ELEMENT]);
  await app.waitFor(async () => (await tiles()).length === 3, 15000, 'three tiles');
  const expected = {
    direction: 'row',
    first: { direction: 'row', first: 'leaf', second: 'leaf', splitPercentage: 50 },
    second: 'leaf',
    splitPercentage: 65,
  };
  // The split is saved in more than one step; the last one has the new tree.
  const state = await app.waitFor(() => {
    const s = app.savedState();
    return s.sessions.length === 3 && isDeepStrictEqual(shape(s.layout), expected) && s;
  }, 5000, 'saved tree');
  const ids = leaves(state.layout);
  assert.equal(ids[0], first);
  const byId = Object.fromEntries((await tiles()).map(([id, label]) => [id, label]));
  assert.match(byId[ids[1]], / \/ shell 3$/, 'the split made the third shell');
  savedShape = shape(state.layout);
  labelsInPlace = ids.map((id) => byId[id]);
  oldIds = ids;
  // The new pane's terminal mounts once its tile is laid out.
  await app.waitFor(async () => (await tiles()).every(([, , live]) => live), 5000, 'every tile with its terminal');
});

test('after a restart the tree keeps its shape with the new panes in their places', async () => {
  await app.close({ keepHome: true });
  app = await App.start({ home, env });
  await app.waitFor(async () => {
    const t = await tiles();
    return t.length === 3 && t.every(([id, , live]) => id && live);
  }, 30000, 'three live tiles');
  const text = await app.script(`return document.body.innerText`);
  assert.ok(!text.includes('Unknown session'), text);
  const state = await app.waitFor(() => {
    const s = app.savedState();
    return s.sessions.length === 3 && leaves(s.layout).every((id) => !oldIds.includes(id)) && s;
  }, 10000, 'saved tree');
  assert.deepEqual(shape(state.layout), savedShape);
  const byId = Object.fromEntries((await tiles()).map(([id, label]) => [id, label]));
  assert.deepEqual(leaves(state.layout).map((id) => byId[id]), labelsInPlace);
});
