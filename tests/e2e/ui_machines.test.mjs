// Another machine in the window: a real OpenSSH server on the loopback with
// its own host key, a throwaway client key and a home of its own for the
// "remote" account (a git repository), Nolvi's session host and hook program
// installed there, and the machine saved in the state. The window connects at
// start, starts a shell there from the machine's row, shows the machine in the
// pane and the tree, and types into it; a stand-in `claude` there runs the
// hooks of the settings it is given, and its pane shows what they report and
// the branch; the machine's conversation is found by search and shows in the
// history with its name, and resumes there with that machine's hooks.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { userInfo } from 'node:os';
import { dirname, join } from 'node:path';
import {
  App,
  KEY,
  NOLVI_BIN,
  childProcesses,
  endHosts,
  fileLines,
  makeHome,
  putFile,
  putProgram,
  writeState,
} from './harness.mjs';

let home;
let sshd;
let app;
let pane;
const remoteHome = () => join(home, 'remote');
const CONVERSATION_ID = '5b0c1d2e-3f40-4a5b-8c6d-7e8f90a1b2c3';
const remoteProject = () => join(remoteHome(), 'proj');

/** A conversation held on the machine: one question, one answer of a million output tokens ($75 at Opus 4's price). */
function putRemoteConversation() {
  mkdirSync(remoteProject(), { recursive: true });
  const folder = join(remoteHome(), '.claude', 'projects', remoteProject().replace(/[^A-Za-z0-9]/g, '-'));
  const records = [
    { type: 'user', cwd: remoteProject(), sessionId: CONVERSATION_ID, message: { role: 'user', content: 'tune the remote quokka' } },
    { type: 'assistant', message: { role: 'assistant', model: 'claude-opus-4', usage: { input_tokens: 0, output_tokens: 1000000 } } },
  ];
  putFile(join(folder, `${CONVERSATION_ID}.jsonl`), records.map((r) => JSON.stringify(r)).join('\n') + '\n');
  // Found on the PATH of the machine's login shell.
  putProgram(remoteHome(), 'claude', REMOTE_CLAUDE);
}

// Records its arguments in ~/claude-args.log and runs the hooks of the
// settings it is given, as Claude Code does, when the user types "ask".
const REMOTE_CLAUDE = `#!/usr/bin/env node
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const args = process.argv.slice(2);
fs.appendFileSync(process.env.HOME + '/claude-args.log', args.join(' ') + '\\n');
const settings = JSON.parse(fs.readFileSync(args[args.indexOf('--settings') + 1], 'utf8'));
const hook = (event, extra) => {
  const payload = JSON.stringify({ hook_event_name: event, session_id: args[1], cwd: process.cwd(), ...extra });
  for (const group of settings.hooks[event] ?? []) for (const h of group.hooks) execFileSync('/bin/sh', ['-c', h.command], { input: payload });
};
console.log('remote claude ready');
process.stdin.on('data', (chunk) => {
  if (String(chunk).includes('ask')) hook('Notification', { message: 'Approve the plan?' });
});
`;

function freePort() {
  return new Promise((resolve) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function startSshd() {
  sshd = spawn('/usr/sbin/sshd', ['-D', '-f', join(home, 'sshd_config'), '-E', join(home, 'sshd.log')], { stdio: 'ignore' });
}

before(async () => {
  home = makeHome();
  const port = await freePort();
  mkdirSync(join(remoteHome(), 'run'), { recursive: true });
  chmodSync(join(remoteHome(), 'run'), 0o700);
  mkdirSync(join(remoteHome(), '.local', 'bin'), { recursive: true });
  for (const name of ['nolvi-host', 'nolvi-hook', 'nolvi-host-files.so']) {
    copyFileSync(join(dirname(NOLVI_BIN), name), join(remoteHome(), '.local', 'bin', name));
    chmodSync(join(remoteHome(), '.local', 'bin', name), 0o755);
  }
  execFileSync('git', ['init', '-q', '-b', 'remote-topic', remoteHome()]);
  for (const key of ['host_key', 'client_key']) execFileSync('ssh-keygen', ['-q', '-t', 'ed25519', '-N', '', '-f', join(home, key)]);
  writeFileSync(
    join(home, 'sshd_config'),
    [
      `Port ${port}`,
      'ListenAddress 127.0.0.1',
      `HostKey ${join(home, 'host_key')}`,
      `AuthorizedKeysFile ${join(home, 'client_key.pub')}`,
      'PidFile none',
      'UsePAM no',
      'StrictModes no',
      'PasswordAuthentication no',
      'KbdInteractiveAuthentication no',
      'PermitRootLogin prohibit-password',
      `SetEnv HOME=${remoteHome()} XDG_RUNTIME_DIR=${join(remoteHome(), 'run')}`,
    ].join('\n') + '\n',
  );
  const hostKey = readFileSync(join(home, 'host_key.pub'), 'utf8').split(' ').slice(0, 2).join(' ');
  writeFileSync(join(home, 'known_hosts'), `[127.0.0.1]:${port} ${hostKey}\n`);
  writeFileSync(
    join(home, 'ssh_config'),
    [
      'Host testbox',
      '  HostName 127.0.0.1',
      `  Port ${port}`,
      `  User ${userInfo().username}`,
      `  IdentityFile ${join(home, 'client_key')}`,
      '  IdentitiesOnly yes',
      '  IdentityAgent none',
      `  UserKnownHostsFile ${join(home, 'known_hosts')}`,
      '  GlobalKnownHostsFile /dev/null',
    ].join('\n') + '\n',
  );
  putRemoteConversation();
  if (process.getuid() === 0) mkdirSync('/run/sshd', { recursive: true });
  startSshd();
  writeState(home, { machines: ['testbox'] });
  app = await App.start({ home, env: { NOLVI_SSH_CONFIG: join(home, 'ssh_config'), SHELL: '/bin/sh' } });
});

after(async () => {
  sshd?.kill();
  // The machine's host keeps its sessions with no window attached: it ends
  // with the test, as the window's own host does.
  if (home) await endHosts(join(remoteHome(), 'run'));
  await app?.close();
});

test('a saved machine connects, starts a shell there from its row, and the pane names it', async () => {
  const row = '.sb-machine-entry[data-machine="testbox"]';
  await app.waitFor(() => app.exists(`${row}[data-state="connected"]`), 30000, 'testbox connected');
  const before = await app.paneIds();
  await app.click(await app.find(`${row} .sb-machine-spawn button:last-child`));
  const id = (pane = await app.waitFor(async () => (await app.paneIds()).find((p) => !before.includes(p)), 30000, 'a pane on testbox'));
  await app.waitFor(() => app.hasTerminal(id), 10000, 'its terminal');
  assert.equal(await app.textOf('.pane-machine'), 'testbox');
  assert.ok(await app.exists('.sb-group.sb-machine'), 'the tree groups the pane under its machine');
  await app.runInPane(id, 'echo "on $HOME"');
  await app.waitForLine(id, `on ${remoteHome()}`, 20000);
});

test('a Claude pane there shows what that machine’s hooks report, and the branch of its folder there', async () => {
  const before = await app.paneIds();
  await app.click(await app.find('.sb-machine-entry[data-machine="testbox"] .sb-machine-spawn button:first-child'));
  const id = await app.waitFor(async () => (await app.paneIds()).find((p) => !before.includes(p)), 30000, 'a Claude pane on testbox');
  await app.waitForLine(id, 'remote claude ready', 20000);
  await app.runInPane(id, 'ask');
  const dot = await app.waitFor(
    () =>
      app.script(
        `const dot = document.querySelector('[data-pane-cell="' + arguments[0] + '"] .pane-toolbar .status-dot');
         return dot?.dataset.look === 'needs_input' && { tip: dot.title, title: document.title };`,
        [id],
      ),
    15000,
    'needs input, from the hook there',
  );
  assert.deepEqual(dot, { tip: 'Approve the plan?', title: '(1) Nolvi' });
  await app.waitFor(async () => (await app.textOf('.sb-branch .sb-label')) === 'remote-topic', 15000, 'the branch of the folder there');
});

test('a dropped connection says "reconnecting…" over the pane, which goes on once the machine is back', async () => {
  sshd.kill();
  await new Promise((resolve) => sshd.once('exit', resolve));
  for (const ssh of childProcesses(app.appPid()).filter((p) => p.name === 'ssh')) process.kill(ssh.pid, 'SIGKILL');
  await app.waitFor(() => app.exists('.pane-away'), 15000, 'the pane saying it reconnects');
  assert.equal(await app.textOf('.pane-away'), 'reconnecting…');
  if (process.env.NOLVI_SHOT) app.captureScreen(process.env.NOLVI_SHOT);
  // Typed while it is away: sent once it is back.
  await app.runInPane(pane, 'echo "back $((40 + 2))"');
  startSshd();
  // Not waiting for the back-off.
  await app.invoke('machine_retry', { machine: 'testbox' });
  await app.waitFor(async () => !(await app.exists('.pane-away')), 30000, 'the machine back');
  await app.waitForLine(pane, 'back 42', 20000);
});

test("the machine's conversation is found by search and shows in the history with its name; opening it resumes it there", async () => {
  const rows = () => app.script(`return [...document.querySelectorAll('.picker-row')].map((e) => e.textContent)`);
  const noView = () => app.script(`return !document.querySelector('.view-backdrop')`);
  await app.blur();
  await app.pressKeys(KEY.control, KEY.shift, 's');
  await app.sendKeys(await app.find('.picker-input'), 'remote quokka');
  const [hit] = await app.waitFor(async () => (await rows()).length > 0 && rows(), 20000, 'the search hit');
  assert.ok(hit.startsWith('testbox') && hit.includes('tune the remote quokka'), hit);
  await app.pressKeys(KEY.escape);
  await app.waitFor(noView, 5000, 'search closed');

  await app.pressKeys(KEY.control, KEY.shift, 'h');
  const [row] = await app.waitFor(async () => (await rows()).length > 0 && rows(), 20000, 'the history rows');
  assert.equal(await app.textOf('.picker-row .picker-machine'), 'testbox');
  assert.ok(row.includes('tune the remote quokka') && row.includes('$75.00'), row);
  await app.pressKeys(KEY.enter);
  const args = join(remoteHome(), 'claude-args.log');
  const resumed = () => fileLines(args).find((line) => line.startsWith('--resume'));
  const run = await app.waitFor(resumed, 20000, 'claude started on testbox');
  assert.equal(run, `--resume ${CONVERSATION_ID} --settings ${join(remoteHome(), '.claude', 'nolvi', 'hook-settings.json')}`);
  // Its cost, from the transcript there.
  const costs = () => app.script(`return [...document.querySelectorAll('.pane-badge')].map((b) => b.textContent)`);
  await app.waitFor(async () => (await costs()).includes('↑0 ↓1.00M · $75.00'), 15000, 'the cost of the conversation there');
});
