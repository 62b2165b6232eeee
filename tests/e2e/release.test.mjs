// A release made by scripts/release.sh, end to end: its manifest as the
// update check reads it, and the running program (a stand-in build at
// version the build's own) that finds it on the service stand-in, downloads the
// Debian package, checks its signature, hands it to the desktop's package
// installer and ends; and the same release with signatures of another key,
// refused with nothing handed over.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startDisplay, makeHome, launch, x11, waitUntil, buildVersion } from './lib/harness.mjs';
import { startService, contentServer } from './lib/service.mjs';
import { releaseUnderTest, skipWithoutRelease, standInPackageInstaller } from './lib/release.mjs';

const release = releaseUnderTest();
// The release scripts/test.sh made: the patch after the build's version.
const nextVersion = (() => {
  const [major, minor, patch] = buildVersion().split('.').map(Number);
  return `${major}.${minor}.${patch + 1}`;
})();
let screen;
let service;

before(async () => {
  if (skipWithoutRelease) return;
  screen = await startDisplay();
  service = await startService(['--release-dir', release.dir]);
});

after(async () => {
  if (service) await service.stop();
  if (screen) screen.stop();
});

test('the release manifest names every installer under both platform keys, signed', { skip: skipWithoutRelease }, () => {
  const { manifest } = release;
  assert.equal(manifest.version, nextVersion);
  assert.match(manifest.pub_date, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$/);
  const deb = path.basename(release.deb);
  for (const key of ['linux-x86_64-deb', 'linux-x86_64']) {
    const entry = manifest.platforms[key];
    assert.ok(entry, key);
    assert.equal(entry.url, `${contentServer}/releases/${deb}`);
    const signature = Buffer.from(entry.signature, 'base64').toString('utf8').split('\n');
    assert.match(signature[0], /^untrusted comment: /);
    assert.equal(signature[2], `trusted comment: brenwick ${nextVersion} ${deb}`);
  }
});

// Starts the program (the build's version) against the stand-in with the release's key,
// answers the update question with Enter, and returns the run.
async function acceptOfferedUpdate(home) {
  const run = launch({
    home, display: screen.display,
    extraEnv: {
      BRENWICK_PAGE_CONSOLE: '1', BRENWICK_EXTRA_CA_FILE: service.caFile, BRENWICK_UPDATE_PUBKEY: release.pubkey,
    },
  });
  const question = await waitUntil(() => {
    try {
      return x11(screen.display, 'xdotool', ['search', '--onlyvisible', '--name', '^업데이트 알림$']).trim().split('\n')[0];
    } catch { return undefined; }
  }, { what: 'the update question', timeout: 30000 });
  x11(screen.display, 'xdotool', ['windowactivate', '--sync', question, 'key', 'Return']);
  return run;
}

test('the running program downloads the release, checks it and hands the package to the package installer', { skip: skipWithoutRelease }, async () => {
  const home = makeHome();
  const installer = standInPackageInstaller(home);
  const run = await acceptOfferedUpdate(home);
  try {
    const { code } = await waitUntil(async () => {
      if (run.child.exitCode === null) return undefined;
      return run.exited;
    }, { what: 'the program to end', timeout: 60000 });
    assert.equal(code, 0, run.stderr.join('\n'));
    const handed = await waitUntil(() => installer.handed()[0], { what: 'the package installer', timeout: 15000 });
    assert.equal(installer.handed().length, 1);
    assert.equal(path.basename(handed), `브렌윅-${nextVersion}-installer.deb`);
    assert.match(path.basename(path.dirname(handed)), new RegExp(`^브렌윅-${nextVersion.replaceAll('.', '\\.')}-updater-[A-Za-z0-9]{10}$`));
    assert.equal(path.dirname(path.dirname(handed)), home.env.TMPDIR);
    assert.ok(readFileSync(handed).equals(readFileSync(release.deb)), 'the package as released');
    assert.equal(statSync(handed).mode & 0o777, 0o600, 'never executable');
    assert.ok(service.lines.includes(`content GET /releases/${path.basename(release.deb)} 200`), service.lines.join('\n'));
  } finally {
    await run.stop();
    home.remove();
  }
});

test('the release with signatures made by another key is refused and nothing is handed over', { skip: skipWithoutRelease }, async () => {
  const keys = mkdtempSync(path.join(tmpdir(), 'brenwick-other-key-'));
  const home = makeHome();
  const installer = standInPackageInstaller(home);
  let run;
  try {
    execFileSync('minisign', ['-G', '-W', '-f', '-p', path.join(keys, 'other.pub'), '-s', path.join(keys, 'other.key')], { stdio: 'ignore' });
    execFileSync('minisign', ['-S', '-s', path.join(keys, 'other.key'), '-m', release.deb, '-x', path.join(keys, 'other.minisig')], { stdio: 'ignore' });
    const foreign = readFileSync(path.join(keys, 'other.minisig')).toString('base64');
    const manifest = structuredClone(release.manifest);
    for (const entry of Object.values(manifest.platforms)) entry.signature = foreign;
    const put = await service.request('PUT', '/_control/document?name=update.json', JSON.stringify(manifest));
    assert.equal(put.status, 200, put.body);

    run = await acceptOfferedUpdate(home);
    const failure = await waitUntil(() => run.stderr.find((l) => l.includes('CONSOLE ERROR 업데이트 체크 실패:')),
      { what: 'the refusal', timeout: 60000 });
    assert.ok(failure.endsWith('The signature was created with a different key than the one provided'), failure);
    assert.equal(run.child.exitCode, null, 'the program goes on running');
    assert.deepEqual(installer.handed(), []);
  } finally {
    await service.request('DELETE', '/_control/document?name=update.json');
    if (run) await run.stop();
    home.remove();
    rmSync(keys, { recursive: true, force: true });
  }
});
