// The views over past conversations in the real window, on a small home of
// two projects: the usage dashboard's totals, the history list with costs,
// and a search whose Enter resumes the conversation in a new Claude pane.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, utimesSync } from 'node:fs';
import { join } from 'node:path';
import { App, KEY, fileLines, makeHome, putFile, putProgram, recordingProgram } from './harness.mjs';

const ALPHA_ID = '0b7c7a4e-1c3f-4e0e-9d4a-5a1f7e0c2b11';
const BETA_ID = '6f0e8d3c-2a4b-4c5d-8e9f-0a1b2c3d4e5f';

let home;
let app;

/** A transcript of one question and one billed answer, written as Claude Code writes them. */
function transcript({ cwd, sessionId, question, answer, model, usage, at }) {
  const time = at.toISOString();
  const records = [
    { type: 'user', cwd, sessionId, timestamp: time, uuid: `${sessionId}-u`, message: { role: 'user', content: question } },
    {
      type: 'assistant',
      cwd,
      sessionId,
      timestamp: time,
      uuid: `${sessionId}-a`,
      requestId: `req_${sessionId.slice(0, 8)}`,
      message: { id: `msg_${sessionId.slice(0, 8)}`, role: 'assistant', model, content: [{ type: 'text', text: answer }], usage },
    },
  ];
  const dir = join(home, '.claude', 'projects', cwd.replace(/[^A-Za-z0-9]/g, '-'));
  const file = join(dir, `${sessionId}.jsonl`);
  putFile(file, records.map((r) => JSON.stringify(r)).join('\n') + '\n');
  utimesSync(file, at, at);
  mkdirSync(cwd, { recursive: true });
}

const claudeRuns = () => fileLines(join(home, 'claude-args.log'));
const texts = (css) => app.script(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)`, [css]);
const noView = () => app.script(`return !document.querySelector('.view-backdrop')`);
// Keys go to the window, not to a terminal that would take them for its program.
const blur = () => app.script(`document.activeElement?.blur()`);
/** The dashboard's rule for amounts under $10. */
const dollars = (c) => {
  assert.ok(c < 10, `fixture amount ${c} stays under $10`);
  return `$${c.toFixed(2)}`;
};

before(async () => {
  home = makeHome();
  putProgram(home, 'claude', recordingProgram('claude'));
  const now = Date.now();
  transcript({
    cwd: join(home, 'work', 'alpha'),
    sessionId: ALPHA_ID,
    question: 'Refactor the zebra parser so it streams',
    answer: 'Streaming now.',
    model: 'claude-sonnet-4-5-20250929',
    usage: { input_tokens: 1200, output_tokens: 3400, cache_creation_input_tokens: 0, cache_read_input_tokens: 0 },
    at: new Date(now - 60 * 60 * 1000),
  });
  transcript({
    cwd: join(home, 'work', 'beta'),
    sessionId: BETA_ID,
    question: 'Write the release notes',
    answer: 'Done.',
    model: 'claude-opus-4-1-20250805',
    usage: { input_tokens: 800, output_tokens: 2100, cache_creation_input_tokens: 0, cache_read_input_tokens: 0 },
    at: new Date(now - 3 * 60 * 60 * 1000),
  });
  app = await App.start({ home });
  await app.waitFor(() => app.script(`return !!document.querySelector('.app')`), 20000, 'interface ready');
});

after(async () => {
  await app?.close();
});

test('the usage dashboard shows the total cost of every conversation', async () => {
  const { ok: report } = await app.invoke('compute_usage_stats');
  assert.equal(report.total.messages, 2);
  assert.ok(report.total.cost_usd > 0);
  await blur();
  await app.pressKeys(KEY.control, KEY.shift, 'd');
  await app.waitFor(async () => (await texts('.stat-tile')).length === 3, 10000, 'three tiles');
  const allTime = await app.waitFor(async () => {
    const tiles = await texts('.stat-tile');
    return tiles[2].startsWith('All time') && tiles[2];
  });
  assert.ok(allTime.includes(dollars(report.total.cost_usd)), allTime);
  assert.ok(allTime.includes('· 2 msg'), allTime);
  const legend = await texts('.models-legend li');
  assert.equal(legend.length, 2);
  assert.ok(legend.some((row) => row.startsWith('Opus 4.1')), legend.join(' | '));
  await app.pressKeys(KEY.escape);
  await app.waitFor(noView, 5000, 'dashboard closed');
});

test('the history view lists the conversations, newest first, with their costs', async () => {
  const { ok: list } = await app.invoke('list_all_conversations');
  assert.deepEqual(
    list.map((c) => c.session_id),
    [ALPHA_ID, BETA_ID],
  );
  await blur();
  await app.pressKeys(KEY.control, KEY.shift, 'h');
  await app.waitFor(async () => (await texts('.picker-row')).length === 2, 10000, 'two rows');
  const rows = await texts('.picker-row');
  list.forEach((c, i) => {
    assert.ok(rows[i].includes(`1 msg · ${dollars(c.cost_usd)}`), rows[i]);
    assert.ok(rows[i].includes(c.first_message), rows[i]);
  });
  assert.ok(rows[0].startsWith('alpha'), rows[0]);
  assert.deepEqual(await texts('.picker-count'), ['2']);

  const filter = await app.find('.picker-input');
  await app.sendKeys(filter, 'RELEASE');
  await app.waitFor(async () => (await texts('.picker-row')).length === 1, 5000, 'filtered');
  assert.ok((await texts('.picker-row'))[0].startsWith('beta'));
  await app.pressKeys(KEY.escape);
  await app.waitFor(noView, 5000, 'history closed');
});

test('a search finds a word and Enter resumes its conversation in a new pane', async () => {
  await blur();
  await app.pressKeys(KEY.control, KEY.shift, 's');
  const input = await app.find('.picker-input');
  await app.sendKeys(input, 'zebra');
  await app.waitFor(async () => (await texts('.picker-count'))[0] === '1', 10000, 'one hit');
  const [row] = await texts('.picker-row');
  assert.ok(row.startsWith('alphayou'), row);
  assert.ok(row.includes('Refactor the zebra parser'), row);

  await app.pressKeys(KEY.enter);
  await app.waitFor(noView, 5000, 'search closed');
  const [run] = await app.waitFor(() => claudeRuns().length === 1 && claudeRuns(), 15000, 'claude started');
  assert.match(run, new RegExp(`^--resume ${ALPHA_ID} --settings `));
  await app.waitFor(
    async () => (await app.script(`return document.body.textContent`)).includes('alpha / resumed'),
    5000,
    'the resumed pane',
  );
});
