// Panes printing as fast as they can must leave the window usable: another
// pane still answers typed commands, a flooding pane stops on Ctrl+C with its
// output intact up to that point, and its view holds the session back
// (pause, resume) while the terminal catches up.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { App, KEY, terminalOf } from './harness.mjs';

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
    await app.click(await app.find(terminalOf(id)));
    await app.pressKeys(KEY.control, 'c');
    await app.typeKeys('echo done-$((1+1))' + KEY.enter);
    await app.waitForLine(id, 'done-2', 60000);
  }
  // The numbers came through in order, none lost between chunks.
  const numbers = (await app.script(
    `return terminalElements('[data-pane-alive="' + arguments[0] + '"]', '.xterm-rows')[0].innerText`,
    [ids[1]],
  ))
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => /^\d+$/.test(l))
    .map(Number);
  assert.ok(numbers.length > 3, 'numbers on screen');
  for (let i = 1; i < numbers.length; i++) assert.equal(numbers[i], numbers[i - 1] + 1);
});

// What may still reach the page once the backend has confirmed a pause: the
// output its reader had already taken (128 KiB and one 8 KiB read) and two
// batches of events on their way to the page (256 KiB of Base64 each).
// Without the pause a flood brings far more before the view asks to resume.
const AFTER_PAUSE_LIMIT = 1024 * 1024;

test('a flooding pane pauses its session and resumes it, and the backend holds the output meanwhile', async () => {
  const id = await app.spawn('shell');
  await app.waitForLine(id, /[$#]$/);
  // Records the view's flow-control calls for this session as they leave the
  // page and when the backend answers, beside the output bytes received so far.
  await app.run(
    `const [id] = args;
     const flow = (window.__flow = { bytes: 0, calls: [] });
     await window.__nolvi_bridge.listen('pty:data', (p) => {
       if (p.id === id) flow.bytes += (p.dataB64.length * 3) / 4 - (p.dataB64.match(/=*$/)[0].length);
     });
     const channel = Object.getPrototypeOf(window.webkit.messageHandlers.nolvi);
     const post = channel.postMessage;
     channel.postMessage = function (message) {
       if ((message.cmd !== 'pty_pause' && message.cmd !== 'pty_resume') || message.args.id !== id) return post.call(this, message);
       const call = { cmd: message.cmd, sent: flow.bytes };
       flow.calls.push(call);
       return post.call(this, message).then((answer) => {
         call.answered = flow.bytes;
         call.answer = answer;
         return answer;
       });
     };`,
    [id],
  );
  const flow = () => app.script(`return window.__flow`);
  // Two whole rounds, each pause holding the output back once the backend has confirmed it.
  const held = (pause, resume, bytes) => (resume ? resume.sent : bytes) - pause.answered;
  await app.runInPane(id, 'yes');
  for (let round = 0; round < 2; round++) {
    const { calls, bytes } = await app.waitFor(async () => {
      const now = await flow();
      const [pause, resume] = now.calls.slice(2 * round);
      return pause?.answer && (resume || held(pause, resume, now.bytes) > AFTER_PAUSE_LIMIT) && now;
    }, 30000, `pause and resume ${round + 1} under the flood`);
    const [pause, resume] = calls.slice(2 * round);
    assert.ok(held(pause, resume, bytes) <= AFTER_PAUSE_LIMIT, `${held(pause, resume, bytes)} bytes arrived while pause ${round + 1} held the session`);
  }
  await app.pressKeys(KEY.control, 'c');
  await app.typeKeys('echo flood-$((1+1))' + KEY.enter);
  await app.waitForLine(id, 'flood-2', 60000);

  const seen = await app.waitFor(async () => {
    const { calls } = await flow();
    return calls.every((c) => c.answer) && calls;
  }, 5000, 'the answers');
  assert.ok(seen.every((c) => 'ok' in c.answer), JSON.stringify(seen));
  assert.deepEqual(
    seen.map((c) => c.cmd),
    seen.map((_, i) => (i % 2 ? 'pty_resume' : 'pty_pause')),
    'pauses and resumes alternate',
  );
  assert.equal(seen.at(-1).cmd, 'pty_resume', 'the session is not left paused');
  for (let i = 0; i < seen.length; i += 2) {
    assert.ok(held(seen[i], seen[i + 1]) <= AFTER_PAUSE_LIMIT, `${held(seen[i], seen[i + 1])} bytes arrived while pause ${i / 2 + 1} held the session`);
  }
});
