import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { connect } from 'node:net';
import { join } from 'node:path';
import { App, sleep } from './harness.mjs';

let app;
let server;
let hits = 0;
let port;

before(async () => {
  server = createServer((req, res) => {
    hits++;
    res.writeHead(200, { 'Content-Type': 'text/javascript', 'Access-Control-Allow-Origin': '*' });
    res.end('window.__external_ran = true;');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  port = server.address().port;
  app = await App.start();
});

after(async () => {
  await app?.close();
  server?.close();
});

test('the window is titled Nolvi and shows the embedded interface', async () => {
  assert.equal(await app.title(), 'Nolvi');
  const href = await app.script('return location.href');
  assert.match(href, /^nolvi:\/\/app\//);
  // The bundle ran: it installed the bridge, which only the embedded script does.
  assert.equal(await app.script('return typeof window.__nolvi_bridge.invoke'), 'function');
});

test('fe_log from the page reaches standard error', async () => {
  const marker = `hello from the page ${Date.now()}`;
  assert.deepEqual(await app.invoke('fe_log', { msg: marker }), { ok: null });
  await app.waitFor(() => app.stderr.includes(`[nolvi-fe] ${marker}\n`), 5000, 'fe_log line');
});

test('bridge errors reject with their exact texts', async () => {
  assert.deepEqual(await app.invoke('no_such_command', {}), { err: 'Command no_such_command not found' });
  assert.deepEqual(await app.invoke('fe_log', { msg: 12 }), {
    err: 'invalid args `msg` for command `fe_log`: invalid type: integer `12`, expected a string',
  });
  assert.deepEqual(await app.invoke('fe_log', {}), { err: 'command fe_log missing required key msg' });
  const bytes = await app.run(
    `try { await window.__nolvi_bridge.invoke('fe_log', new Uint8Array([1, 2])); } catch (e) { return e; }`,
  );
  assert.equal(bytes, 'command fe_log expected a value for key msg but the IPC call used a bytes payload');
});

test('the content security policy blocks outside scripts and connections', async () => {
  const result = await app.run(
    `const port = args[0];
     const script = await new Promise((resolve) => {
       const el = document.createElement('script');
       el.src = 'http://127.0.0.1:' + port + '/x.js';
       el.onload = () => resolve('loaded');
       el.onerror = () => resolve('blocked');
       document.head.appendChild(el);
     });
     let fetched;
     try { await fetch('http://127.0.0.1:' + port + '/data'); fetched = 'connected'; }
     catch { fetched = 'blocked'; }
     // The policy itself is in force, not only mixed-content rules: eval is refused.
     let evaluated;
     try { (0, eval)('1'); evaluated = 'ran'; } catch { evaluated = 'blocked'; }
     return { script, fetched, evaluated, ran: !!window.__external_ran };`,
    [port],
  );
  assert.deepEqual(result, { script: 'blocked', fetched: 'blocked', evaluated: 'blocked', ran: false });
  await sleep(200);
  assert.equal(hits, 0, 'nothing may reach the outside server');
});

test('a second launch exits 0 and leaves one window', async () => {
  const second = await app.secondLaunch(['--some', 'extra', 'args']);
  assert.deepEqual(second, { code: 0, signal: null });
  assert.equal((await app.windowHandles()).length, 1);
  assert.equal(await app.title(), 'Nolvi');
});

test('the single-instance socket ignores garbage and silent peers', async () => {
  const socket = join(app.home, 'run', 'com.quelmark.nolvi.sock');
  const send = (data) =>
    new Promise((resolve) => {
      const c = connect(socket, () => {
        if (data !== null) c.end(data);
      });
      // The app may cut a flooding peer off mid-write; that is its right.
      c.on('error', () => {});
      c.on('close', resolve);
      if (data === null) setTimeout(() => c.destroy(), 500);
    });
  await send(Buffer.from([0, 255, 1, 2, 3]));
  await send('{"args": 5, "cwd": []}');
  await send('x'.repeat(200_000));
  await send(null);
  // The window still answers calls and is still the only one.
  assert.deepEqual(await app.invoke('fe_log', { msg: 'after garbage' }), { ok: null });
  assert.equal((await app.windowHandles()).length, 1);
});

test('without a session bus notifications read "denied" and the app keeps working', async () => {
  const result = await app.run(
    `return { before: Notification.permission, asked: await Notification.requestPermission(), after: Notification.permission };`,
  );
  assert.deepEqual(result, { before: 'denied', asked: 'denied', after: 'denied' });
  assert.deepEqual(await app.invoke('fe_log', { msg: 'still here' }), { ok: null });
});
