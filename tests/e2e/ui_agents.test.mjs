// Claude Code and Codex panes with stand-in programs first on the search
// path: their command lines, how the interface learns their conversation
// ids, and how they resume after a restart.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { App, fileLines, hookSettingsFile, makeHome, putProgram, writeState } from './harness.mjs';

// Records its arguments, then writes the transcript of the conversation it was
// given and, a moment later, of a new one (as after "/clear").
const CLAUDE = `#!/bin/sh
echo "$*" >> "$HOME/claude-args.log"
while [ $# -gt 0 ]; do
  case "$1" in --session-id|--resume) id="$2"; shift;; esac
  shift
done
dir="$HOME/.claude/projects/$(pwd | tr '/:\\\\' '---')"
mkdir -p "$dir"
echo '{"type":"user","message":{"content":"hello"}}' >> "$dir/$id.jsonl"
echo "claude stand-in ready"
if [ ! -e "$HOME/cleared" ]; then
  sleep 1
  next=$(cat /proc/sys/kernel/random/uuid)
  echo '{"type":"user","message":{"content":"again"}}' > "$dir/$next.jsonl"
  echo "$next" > "$HOME/cleared"
fi
exec sleep 100000
`;

// Records its arguments and writes a rollout file the first time.
const CODEX = `#!/bin/sh
echo "$*" >> "$HOME/codex-args.log"
if [ ! -e "$HOME/rollout-id" ]; then
  id=$(cat /proc/sys/kernel/random/uuid)
  mkdir -p "$HOME/.codex/sessions/2026/12/16"
  echo '{}' > "$HOME/.codex/sessions/2026/12/16/rollout-2026-12-16T10-00-00-$id.jsonl"
  echo "$id" > "$HOME/rollout-id"
fi
echo "codex stand-in ready"
exec sleep 100000
`;

let home;
let app;
const env = { SHELL: '/bin/bash' };

const read = (name) => readFileSync(join(home, name), 'utf8');
const lines = (name) => fileLines(join(home, name));

before(async () => {
  home = makeHome();
  putProgram(home, 'claude', CLAUDE);
  putProgram(home, 'codex', CODEX);
  // A Codex pane from an earlier run that never learned its session id.
  writeState(home, {
    sessions: [
      {
        label: 'agents / codex',
        cwd: home,
        kind: 'codex',
        claude_session_id: null,
        codex_session_id: null,
        color: null,
        folder_id: null,
        workspace_id: null,
      },
    ],
  });
  app = await App.start({ home, env });
});

after(async () => {
  await app?.close();
});

/** What every pane shows, for failure messages. */
const screens = () =>
  app.script(`return [...document.querySelectorAll('[data-pane-alive]')].map((p) => p.getAttribute('data-pane-alive')).map((id) =>
    id + ':\\n' + terminalElements('[data-pane-alive="' + id + '"]', '.xterm-rows > div').map((r) => r.textContent).join('\\n').trim()).join('\\n\\n')`);

const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
let claudeFirstId;

test('a new Claude pane starts a new conversation with the hook settings', async () => {
  await app.waitFor(() => app.script(`return document.querySelectorAll('[data-pane-host]').length === 1`), 20000, 'restored codex pane');
  await app.spawn('claude');
  const [args] = await app.waitFor(() => lines('claude-args.log').length === 1 && lines('claude-args.log'), 15000, 'claude started');
  const [flag, id, settingsFlag, settingsPath] = args.split(' ');
  assert.equal(flag, '--session-id');
  assert.match(id, uuid);
  assert.deepEqual([settingsFlag, settingsPath], ['--settings', hookSettingsFile(home)]);
  claudeFirstId = id;
  await app.waitFor(() => app.savedSession('claude')?.claude_session_id === id, 5000, 'id saved at spawn');
});

test('the Claude pane learns the conversation that follows', async () => {
  const next = await app.waitFor(() => existsSync(join(home, 'cleared')) && read('cleared').trim(), 10000, 'second conversation');
  await app.waitFor(() => app.savedSession('claude')?.claude_session_id === next, 15000, 'new id learned and saved');
});

test('the Codex pane runs codex through the login shell and learns its session id', async () => {
  // Codex reports its turns to Nolvi's hook program (see ui_hooks.test.mjs).
  assert.match(lines('codex-args.log')[0], /^-c notify=\["\/.*\/nolvi-hook","--codex","[0-9a-f-]{36}"\]$/);
  const id = read('rollout-id').trim();
  await app.waitFor(() => app.savedSession('codex')?.codex_session_id === id, 15000, 'codex id learned and saved');
});

test('after a restart Claude resumes the learned conversation and Codex its session', async () => {
  const learned = app.savedSession('claude').claude_session_id;
  assert.notEqual(learned, claudeFirstId);
  await app.close({ keepHome: true });
  app = await App.start({ home, env });
  await app.waitFor(() => lines('claude-args.log').length === 2, 20000, 'claude restarted');
  assert.equal(lines('claude-args.log')[1], `--resume ${learned} --settings ${hookSettingsFile(home)}`);
  await app
    .waitFor(() => lines('codex-args.log').length === 2, 20000, 'codex restarted')
    .catch(async (err) => assert.fail(`${err.message}\n${await screens()}\n${JSON.stringify(app.savedState().sessions)}`));
  assert.match(lines('codex-args.log')[1], new RegExp(` resume ${read('rollout-id').trim()}$`));
});
