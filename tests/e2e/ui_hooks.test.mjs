// Agent status through Nolvi's own hooks, in the real window: a stand-in
// `claude` reads the settings file it is given and runs our hook command
// through `sh -c` with recorded payloads, as Claude Code does; a stand-in
// `codex` runs the notify program its `-c` option names and announces its
// state on screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { App, fileLines, hookSettingsFile, makeHome, putFile, putProgram, writeState } from './harness.mjs';

// Each line typed into the pane plays one step of a turn. The conversation
// changes at the first prompt (as after "/clear"), so the pane can only learn
// it from the hooks.
const CLAUDE = `#!/usr/bin/env node
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const args = process.argv.slice(2);
fs.appendFileSync(path.join(process.env.HOME, 'claude-args.log'), args.join(' ') + '\\n');
const at = (flag) => (args.includes(flag) ? args[args.indexOf(flag) + 1] : null);
const settings = JSON.parse(fs.readFileSync(at('--settings'), 'utf8'));
let session = at('--session-id') ?? at('--resume');
const cwd = process.cwd();
const hook = (event, extra = {}) => {
  const payload = { session_id: session, transcript_path: '', cwd, hook_event_name: event, ...extra };
  for (const group of settings.hooks[event] ?? [])
    for (const h of group.hooks) execFileSync('/bin/sh', ['-c', h.command], { input: JSON.stringify(payload), stdio: ['pipe', 'inherit', 'inherit'] });
};
const bash = (command) => ({ tool_name: 'Bash', tool_input: { command }, tool_use_id: 't' + Date.now() });
const steps = {
  tool() {
    session = fs.readFileSync(path.join(process.env.HOME, 'next-conversation'), 'utf8').trim();
    const dir = path.join(process.env.HOME, '.claude', 'projects', cwd.replace(/[\\\\/:.]/g, '-'));
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, session + '.jsonl'), '{"type":"user","message":{"content":"hi"}}\\n');
    hook('UserPromptSubmit', { prompt: 'run the tests' });
    hook('PreToolUse', bash('npm test'));
  },
  ask: () => hook('PermissionRequest', bash('rm -r build')),
  stop: () => hook('Stop', { stop_hook_active: false }),
};
hook('SessionStart', { source: args.includes('--resume') ? 'resume' : 'startup' });
console.log('claude stand-in ready');
let buffer = '';
process.stdin.on('data', (chunk) => {
  buffer += chunk;
  let nl;
  while ((nl = buffer.search(/[\\r\\n]/)) >= 0) {
    const step = buffer.slice(0, nl).trim();
    buffer = buffer.slice(nl + 1);
    if (steps[step]) {
      steps[step]();
      console.log('step ' + step);
    }
  }
});
`;

// Runs the notify program of its "-c notify=[...]" option after one turn
// (as Codex does, with the JSON appended) and announces its state on screen.
const CODEX = `#!/usr/bin/env node
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const args = process.argv.slice(2);
fs.appendFileSync(path.join(process.env.HOME, 'codex-args.log'), JSON.stringify(args) + '\\n');
const option = args[args.indexOf('-c') + 1];
const notify = JSON.parse(option.slice('notify='.length));
const thread = fs.readFileSync(path.join(process.env.HOME, 'codex-thread'), 'utf8').trim();
const day = path.join(process.env.HOME, '.codex', 'sessions', '2026', '12', '16');
fs.mkdirSync(day, { recursive: true });
fs.writeFileSync(path.join(day, 'rollout-2026-12-16T10-00-00-' + thread + '.jsonl'), '{}\\n');
process.stdout.write('\\x1b]7501;state=working:app=codex\\x07codex stand-in working\\r\\n');
// Like the real screen, it animates while it works.
const spinner = setInterval(() => process.stdout.write('.'), 200);
// The turn ends when the test types "finish".
process.stdin.on('data', (chunk) => {
  if (!String(chunk).includes('finish')) return;
  clearInterval(spinner);
  const turn = { type: 'agent-turn-complete', 'thread-id': thread, 'turn-id': '1', cwd: process.cwd(),
    'input-messages': ['hi'], 'last-assistant-message': 'All tests pass.' };
  // The notify program may run far from the pane: it learns the pane from its arguments only.
  const env = { ...process.env };
  delete env.NOLVI_PANE_ID;
  execFileSync(notify[0], [...notify.slice(1), JSON.stringify(turn)], { env });
  process.stdout.write('\\x1b]7501;state=done:app=codex\\x07codex stand-in done\\r\\n');
});
`;

const CONVERSATION = '6c1f2e3d-4b5a-4978-8a9b-0c1d2e3f4a5b';
const THREAD = '0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b';
let home;
let app;
const env = { SHELL: '/bin/bash' };

const lines = (name) => fileLines(join(home, name));

/** The pane's id, its dot's look and tooltip, its activity text, and the page's title. */
const pane = (kind) =>
  app.script(
    `const cell = [...document.querySelectorAll('[data-pane-cell]')].find((c) => c.querySelector('.pane-label')?.textContent.includes(' / ' + arguments[0]));
     if (!cell) return null;
     const dot = cell.querySelector('.pane-toolbar .status-dot');
     return { id: cell.getAttribute('data-pane-cell'), look: dot.dataset.look, tip: dot.title,
              activity: cell.querySelector('.pane-activity')?.textContent ?? null, title: document.title };`,
    [kind],
  );

const type = (id, text) => app.invoke('pty_write', { id, dataB64: Buffer.from(text).toString('base64') });

before(async () => {
  home = makeHome();
  putProgram(home, 'claude', CLAUDE);
  putProgram(home, 'codex', CODEX);
  putFile(join(home, 'next-conversation'), CONVERSATION);
  putFile(join(home, 'codex-thread'), THREAD);
  // A Codex pane from an earlier run, started again at once.
  writeState(home, {
    sessions: [{ label: 'agents / codex', cwd: home, kind: 'codex', claude_session_id: null, codex_session_id: null, color: null, folder_id: null, workspace_id: null }],
  });
  app = await App.start({ home, env });
});

after(async () => {
  await app?.close();
});

test('Claude Code is handed settings whose every status event runs the hook program', async () => {
  await app.waitFor(() => pane('codex'), 20000, 'restored codex pane');
  await app.spawn('claude');
  await app.waitFor(() => lines('claude-args.log').length === 1, 15000, 'claude started');
  const settings = JSON.parse(readFileSync(hookSettingsFile(home), 'utf8'));
  const program = (await app.invoke('nolvi_hook_program')).ok;
  assert.match(program, /\/nolvi-hook$/);
  assert.deepEqual(Object.keys(settings.hooks).sort(), [
    'Notification', 'PermissionRequest', 'PostToolUse', 'PreToolUse', 'SessionEnd', 'SessionStart', 'Stop', 'StopFailure', 'UserPromptSubmit',
  ]);
  for (const groups of Object.values(settings.hooks)) assert.deepEqual(groups, [{ hooks: [{ command: `'${program}'`, timeout: 10, type: 'command' }] }]);
});

test('the pane shows the tool, turns amber on a question, counts it in the title, and Stop clears it', async () => {
  const { id } = await app.waitFor(() => pane('claude'), 10000, 'claude pane');
  await app.waitFor(async () => (await pane('claude')).activity === null, 5000, 'no activity yet');
  await type(id, 'tool\r');
  await app.waitFor(async () => (await pane('claude')).activity === '· Running: npm test', 5000, 'activity text');

  await type(id, 'ask\r');
  const asked = await app.waitFor(async () => {
    const p = await pane('claude');
    return p.look === 'needs_input' && p.title === '(1) Nolvi' && p;
  }, 5000, 'needs input');
  assert.equal(asked.tip, 'Permission needed: Running: rm -r build');
  assert.equal(await app.title(), '(1) Nolvi');

  await type(id, 'stop\r');
  const done = await app.waitFor(async () => {
    const p = await pane('claude');
    return p.look !== 'needs_input' && p.title === 'Nolvi' && p;
  }, 5000, 'question cleared');
  assert.equal(done.activity, null);
  await app.waitFor(() => app.savedSession('claude')?.claude_session_id === CONVERSATION, 5000, 'conversation from the hooks saved');
});

test('a Codex pane reports its own turns with its pane id, and its screen drives the dot', async () => {
  const codex = await app.waitFor(() => pane('codex'), 10000, 'codex pane');
  const [args] = await app.waitFor(() => lines('codex-args.log').length === 1 && lines('codex-args.log'), 15000, 'codex started');
  const program = (await app.invoke('nolvi_hook_program')).ok;
  // The shell expanded the pane's own id into the option.
  assert.deepEqual(JSON.parse(args), ['-c', `notify=${JSON.stringify([program, '--codex', codex.id])}`]);
  await app.waitFor(async () => (await pane('codex')).look === 'working', 5000, 'working from the screen');

  await type(codex.id, 'finish\r');
  const done = await app.waitFor(async () => {
    const p = await pane('codex');
    return p.look === 'done' && p.tip === 'Done: All tests pass.' && p;
  }, 5000, 'done from the notify program');
  assert.ok(done);
  await app.waitFor(() => app.savedSession('codex')?.codex_session_id === THREAD, 8000, 'thread id saved');
  // Focusing the pane: the finished turn has been seen.
  await app.click(await app.find(`[data-pane-cell="${codex.id}"] .pane-label`));
  await app.waitFor(async () => (await pane('codex')).look !== 'done', 5000, 'seen');
});

test('after a restart Claude resumes the conversation its hooks named', async () => {
  await app.close({ keepHome: true });
  app = await App.start({ home, env });
  await app.waitFor(() => lines('claude-args.log').length === 2, 20000, 'claude restarted');
  assert.equal(lines('claude-args.log')[1], `--resume ${CONVERSATION} --settings ${hookSettingsFile(home)}`);
});
