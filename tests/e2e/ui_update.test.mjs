// The update banner in the real window: a copy of the program checks a
// loopback HTTPS server (throwaway certificate and signing key), offers the
// update, shows the download's percentage and restarts as the new version; a
// bad signature brings the offer back and leaves the program as it was.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { App, NOLVI_BIN, makeHome, sleep } from './harness.mjs';

const folder = mkdtempSync(join(tmpdir(), 'nolvi-update-e2e-'));
const home = makeHome();
const marker = join(home, 'restarted');
// The new release reports where it started and with which arguments.
const newProgram = Buffer.from(
  `#!/bin/sh\necho "Nolvi 9.0.0 $*" > '${marker}'\nexit 0\n#${'x'.repeat(1 << 20)}\n`,
);
const exe = join(home, 'bin', 'nolvi');
let app;
let server;
let manifest = '';
let goodManifest = '';

function base64File(path) {
  return readFileSync(path).toString('base64');
}

function signature(file) {
  execFileSync('minisign', ['-S', '-W', '-s', join(folder, 'release.key'), '-m', file, '-x', `${file}.minisig`]);
  return base64File(`${file}.minisig`);
}

before(async () => {
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', join(folder, 'key.pem'), '-out', join(folder, 'cert.pem'), '-days', '1',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
  ], { stdio: 'ignore' });
  execFileSync('minisign', ['-G', '-W', '-p', join(folder, 'release.pub'), '-s', join(folder, 'release.key')]);
  writeFileSync(join(folder, 'package'), newProgram);
  writeFileSync(join(folder, 'other'), Buffer.concat([newProgram, Buffer.from('#')]));
  const good = signature(join(folder, 'package'));
  const bad = signature(join(folder, 'other'));

  server = createServer(
    { key: readFileSync(join(folder, 'key.pem')), cert: readFileSync(join(folder, 'cert.pem')) },
    async (req, res) => {
      if (req.url === '/update.json') {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(manifest);
        return;
      }
      // The package in slow pieces, so that the percentage can be seen.
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': newProgram.length });
      const piece = Math.ceil(newProgram.length / 16);
      for (let at = 0; at < newProgram.length; at += piece) {
        res.write(newProgram.subarray(at, at + piece));
        await sleep(120);
      }
      res.end();
    },
  );
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `https://127.0.0.1:${server.address().port}`;
  const publish = (sig) =>
    JSON.stringify({
      version: '9.0.0',
      notes: 'Faster terminals',
      pub_date: '2026-12-01T10:00:00Z',
      platforms: { 'linux-x86_64': { url: `${base}/package`, signature: sig } },
    });
  manifest = publish(bad);
  goodManifest = publish(good);

  mkdirSync(join(home, 'bin'));
  copyFileSync(NOLVI_BIN, exe);
  app = await App.startWith(exe, [], {
    home,
    env: {
      NOLVI_UPDATE_ENDPOINT: `${base}/update.json`,
      NOLVI_UPDATE_PUBKEY: base64File(join(folder, 'release.pub')),
      NOLVI_UPDATE_EXTRA_CA: join(folder, 'cert.pem'),
    },
  });
});

after(async () => {
  await app?.close();
  server?.close();
  rmSync(folder, { recursive: true, force: true });
  rmSync(home, { recursive: true, force: true });
});

const bannerText = () =>
  app.script(`const b = document.querySelector('.update-banner'); return b ? b.innerText.replace(/\\s+/g, ' ').trim() : null`);

test('the page reads the version the program reports', async () => {
  const [, version] = execFileSync(exe, ['--version']).toString().trim().split(' ');
  assert.deepEqual(await app.invoke('app_version'), { ok: version });
  // The program alone was copied: it wrote its own session host beside it.
  assert.equal(execFileSync(join(home, 'bin', 'nolvi-host'), ['--version']).toString(), `nolvi-host ${version}\n`);
});

test('the banner offers the update; a bad signature brings the offer back', async () => {
  await app.waitFor(async () => (await bannerText())?.includes('Update v9.0.0 available'), 15000, 'update offer');
  assert.equal(await app.script(`return document.querySelector('.update-banner b').textContent`), 'Update v9.0.0');
  assert.equal(
    await app.script(`return document.querySelector('.update-banner-dismiss').title`),
    'Dismiss until next launch',
  );
  const original = readFileSync(exe);
  await app.clickButton('Install');
  await app.waitFor(async () => /Downloading update… \d+%|Preparing update…/.test(await bannerText()), 10000, 'progress');
  await app.waitFor(async () => (await bannerText())?.includes('Install'), 20000, 'offer again');
  assert.match(await bannerText(), /Update v9\.0\.0 available/);
  assert.ok(readFileSync(exe).equals(original), 'the program is unchanged');
});

test('Install shows the percentage and restarts as the new version', async () => {
  manifest = goodManifest;
  await app.clickButton('Install');
  const seen = await app.waitFor(
    async () => (await bannerText())?.match(/Downloading update… (\d+)%/)?.[1],
    15000,
    'percentage',
  );
  assert.ok(Number(seen) >= 0 && Number(seen) <= 100);
  await app.waitFor(() => existsSync(marker), 20000, 'restart');
  // The same arguments come back to the new program.
  assert.equal(readFileSync(marker, 'utf8'), 'Nolvi 9.0.0 --automation\n');
  assert.ok(readFileSync(exe).equals(newProgram));
});
