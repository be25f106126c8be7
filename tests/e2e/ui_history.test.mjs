// The views over past conversations in the real window, on a small home of
// two Claude Code projects and a Codex thread with its fork (files the real
// Codex CLI wrote): the usage dashboard's totals, the history list with
// costs, a search whose Enter resumes the conversation in a new Claude pane,
// and a Codex conversation resumed from the history.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, utimesSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { App, KEY, fileLines, makeHome, putFile, putProgram, recordingProgram } from './harness.mjs';

const ALPHA_ID = '0b7c7a4e-1c3f-4e0e-9d4a-5a1f7e0c2b11';
const BETA_ID = '6f0e8d3c-2a4b-4c5d-8e9f-0a1b2c3d4e5f';
const CODEX_ID = '01a281c5-4110-7ca1-865d-743f7c4d7156';
const CODEX_FORK_ID = '01a281c5-4963-7702-9020-5a8cf5345a38';
// Two responses of gpt-5.3-codex in the thread, one in its fork.
const CODEX_COST = 0.00375725;
const CODEX_ALL_COST = 0.0056595;
const CODEX_FIXTURES = join(dirname(fileURLToPath(import.meta.url)), '..', 'history', 'fixtures', 'codex-0.177.3');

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
const codexRuns = () => fileLines(join(home, 'codex-args.log'));

/**
 * The real Codex files, working in a folder of the test's home, written two
 * and three days ago so that Claude's conversations stay the newest.
 */
function codexThreads(now) {
  const dir = join(home, '.codex', 'sessions', '2026', '12', '17');
  const cwd = join(home, 'work', 'codex-proj');
  mkdirSync(cwd, { recursive: true });
  [CODEX_ID, CODEX_FORK_ID].forEach((id, i) => {
    const name = `rollout-2026-12-17T02-11-${i ? 59 : 57}-${id}.jsonl`;
    const text = readFileSync(join(CODEX_FIXTURES, name), 'utf8').replaceAll('/home/user/code/codex-proj', cwd);
    putFile(join(dir, name), text);
    const at = new Date(now - (3 - i) * 24 * 60 * 60 * 1000);
    utimesSync(join(dir, name), at, at);
  });
}
const texts = (css) => app.script(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)`, [css]);
const noView = () => app.script(`return !document.querySelector('.view-backdrop')`);
// Keys go to the window, not to a terminal that would take them for its program.
const blur = () => app.blur();
/** The dashboard's rule for amounts under $10. */
const dollars = (c) => {
  assert.ok(c < 10, `fixture amount ${c} stays under $10`);
  return `$${c.toFixed(2)}`;
};

before(async () => {
  home = makeHome();
  putProgram(home, 'claude', recordingProgram('claude'));
  putProgram(home, 'codex', recordingProgram('codex'));
  const now = Date.now();
  codexThreads(now);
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
  assert.equal(report.total.messages, 5);
  assert.deepEqual(
    report.per_agent.map((a) => [a.agent, a.messages]),
    [
      ['claude', 2],
      ['codex', 3],
    ],
  );
  assert.ok(Math.abs(report.per_agent[1].cost_usd - CODEX_ALL_COST) < 1e-12);
  await blur();
  await app.pressKeys(KEY.control, KEY.shift, 'd');
  await app.waitFor(async () => (await texts('.stat-tile')).length === 3, 10000, 'three tiles');
  const allTime = await app.waitFor(async () => {
    const tiles = await texts('.stat-tile');
    return tiles[2].startsWith('All time') && tiles[2];
  });
  assert.ok(allTime.includes(dollars(report.total.cost_usd)), allTime);
  assert.ok(allTime.includes('· 5 msg'), allTime);
  const legend = await texts('.models-legend li');
  assert.equal(legend.length, 3);
  assert.ok(legend.some((row) => row.startsWith('Opus 4.1')), legend.join(' | '));
  assert.ok(legend.some((row) => row.startsWith('gpt-5.3-codex')), legend.join(' | '));
  assert.deepEqual(await texts('.usage-agents span'), ['Claude Code $' + report.per_agent[0].cost_usd.toFixed(2) + ' · 2 msg', 'Codex $0.01 · 3 msg']);

  // One agent alone: Codex's three responses.
  await app.clickButton('Codex');
  await app.waitFor(async () => (await texts('.stat-tile'))[2]?.includes('· 3 msg'), 10000, 'the Codex report');
  assert.deepEqual(await texts('.usage-agents span'), []);
  await app.pressKeys(KEY.escape);
  await app.waitFor(noView, 5000, 'dashboard closed');
});

test('the history view lists the conversations, newest first, with their costs', async () => {
  const { ok: list } = await app.invoke('list_all_conversations');
  assert.deepEqual(
    list.map((c) => [c.agent, c.session_id]),
    [
      ['claude', ALPHA_ID],
      ['claude', BETA_ID],
      ['codex', CODEX_FORK_ID],
      ['codex', CODEX_ID],
    ],
  );
  await blur();
  await app.pressKeys(KEY.control, KEY.shift, 'h');
  await app.waitFor(async () => (await texts('.picker-row')).length === 4, 10000, 'four rows');
  const rows = await texts('.picker-row');
  list.slice(0, 2).forEach((c, i) => {
    assert.ok(rows[i].includes(`1 msg · ${dollars(c.cost_usd)}`), rows[i]);
    assert.ok(rows[i].includes(c.first_message), rows[i]);
  });
  assert.ok(rows[0].startsWith('alpha'), rows[0]);
  assert.ok(rows[3].startsWith('Codexcodex-proj'), rows[3]);
  assert.ok(rows[3].includes('2 msg · $0.00') && rows[3].includes('say hi'), rows[3]);
  assert.ok(Math.abs(list[3].cost_usd - CODEX_COST) < 1e-12);
  assert.deepEqual(await texts('.picker-count'), ['4']);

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

test('a Codex conversation opened from the history resumes with codex resume', async () => {
  await blur();
  await app.pressKeys(KEY.control, KEY.shift, 'h');
  const filter = await app.find('.picker-input');
  await app.sendKeys(filter, 'say hi');
  await app.waitFor(async () => (await texts('.picker-row')).length === 1, 10000, 'the Codex thread alone');
  await app.pressKeys(KEY.enter);
  await app.waitFor(noView, 5000, 'history closed');
  const [run] = await app.waitFor(() => codexRuns().length === 1 && codexRuns(), 15000, 'codex started');
  assert.match(run, new RegExp(`resume ${CODEX_ID}$`));
});
