// What the release command refuses to make a production release of, each
// found right after the build is configured: a build whose update key is
// not the one installed programs carry, a build that trusts an extra
// certificate authority, names a local host or lets the environment name
// its key or authority (test overrides), and a Windows installer
// without a code-signing certificate. And a Windows test release made from
// given builds (the packaging, signing and manifest steps, without the
// long Windows builds): the NSIS installer and the package for managed
// machines, each under its platform keys with the release's signature, and
// the builds it refuses to take.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const work = mkdtempSync(path.join(tmpdir(), 'brenwick-release-checks-'));
execFileSync('minisign', ['-G', '-W', '-f', '-p', path.join(work, 'other.pub'), '-s', path.join(work, 'other.key')], { stdio: 'ignore' });
const otherKey = readFileSync(path.join(work, 'other.pub')).toString('base64');
const ca = path.join(work, 'ca.pem');
writeFileSync(ca, 'not used: the release stops before anything is built\n');
// The key made for these runs goes with them.
after(() => rmSync(work, { recursive: true, force: true }));

function release(args, env = {}, out = mkdtempSync(path.join(work, 'out-'))) {
  const run = spawnSync('bash', [path.join(root, 'scripts/release.sh'), '9.9.9', '--base-url', 'https://cdn.example/r', '--out', out, ...args], {
    env: { ...process.env, BRENWICK_SIGNING_KEY_FILE: path.join(work, 'other.key'), BRENWICK_CODESIGN_CERT: '', BRENWICK_CODESIGN_KEY: '', ...env },
    encoding: 'utf8',
  });
  return { status: run.status, stderr: run.stderr };
}

const refused = [
  { what: 'another update key', args: ['--platforms', 'linux', '--', `-DBRENWICK_UPDATE_PUBKEY=${otherKey}`], says: /update key \(BRENWICK_UPDATE_PUBKEY\) is not the one installed programs carry/ },
  { what: 'an extra certificate authority', args: ['--platforms', 'linux', '--', `-DBRENWICK_EXTRA_CA_FILE=${ca}`], says: /trusts no extra certificate authority/ },
  { what: 'test overrides', args: ['--platforms', 'linux', '--', '-DBRENWICK_ALLOWS_TEST_OVERRIDES=ON'], says: /BRENWICK_ALLOWS_TEST_OVERRIDES is on/ },
  { what: 'a local web site', args: ['--platforms', 'linux', '--', '-DBRENWICK_MAIN_HOST=localhost:47801'], says: /names no local host, and BRENWICK_MAIN_HOST is "localhost:47801"/ },
  { what: 'a local content server', args: ['--platforms', 'linux', '--', '-DBRENWICK_CONTENT_HOST=127.0.0.1:47802'], says: /BRENWICK_CONTENT_HOST is "127\.0\.0\.1:47802"/ },
  { what: 'an unsigned Windows installer', args: ['--platforms', 'linux,windows'], says: /Authenticode-signed: BRENWICK_CODESIGN_CERT and BRENWICK_CODESIGN_KEY/ },
];

for (const c of refused) {
  test(`a production release with ${c.what} is refused before it is built`, () => {
    const { status, stderr } = release(c.args);
    assert.notEqual(status, 0);
    assert.match(stderr, c.says);
  });
}

// An icon of one transparent pixel (NSIS reads the icon it is given): the
// header, one directory entry, the bitmap's header, its pixel and its mask.
const onePixelIcon = (() => {
  const icon = Buffer.alloc(6 + 16 + 40 + 4 + 4);
  icon.writeUInt16LE(1, 2);
  icon.writeUInt16LE(1, 4);
  icon.writeUInt8(1, 6);
  icon.writeUInt8(1, 7);
  icon.writeUInt16LE(1, 10);
  icon.writeUInt16LE(32, 12);
  icon.writeUInt32LE(48, 14);
  icon.writeUInt32LE(22, 18);
  icon.writeUInt32LE(40, 22);
  icon.writeInt32LE(1, 26);
  icon.writeInt32LE(2, 30);
  icon.writeUInt16LE(1, 34);
  icon.writeUInt16LE(32, 36);
  return icon;
})();

// A Windows build folder as the packaging scripts read it: the program's
// files (placeholders: nothing here runs them, and a test release signs
// nothing with Authenticode) and the configure step's settings.
function windowsBuild(kind, { version = '9.9.9', pubkey = otherKey } = {}) {
  const build = mkdtempSync(path.join(work, `build-${kind}-`));
  mkdirSync(path.join(build, 'host/generated'), { recursive: true });
  for (const file of ['brenwick.exe', 'brenwick-updater.dll', 'brenwick-shell-webview2.dll', 'WebView2Loader.dll']) {
    writeFileSync(path.join(build, file), `${kind} ${file}\n`);
  }
  writeFileSync(path.join(build, 'host/generated/brenwick.ico'), onePixelIcon);
  writeFileSync(path.join(build, 'CMakeCache.txt'), `BRENWICK_VERSION:STRING=${version}\nBRENWICK_INSTALLER_KIND:STRING=${kind}\n`
    + `BRENWICK_UPDATE_PUBKEY:STRING=${pubkey}\n`);
  return build;
}

const windowsRefused = [
  { what: 'given Windows builds in a production release', builds: () => [windowsBuild('nsis'), windowsBuild('msi')], test: false, says: /--windows-builds makes a test release only/ },
  { what: 'the package from a build of the per-user kind', builds: () => [windowsBuild('nsis'), windowsBuild('nsis')], says: /is not of installer kind msi/ },
  { what: 'the installer from a build of the package\'s kind', builds: () => [windowsBuild('msi'), windowsBuild('msi')], says: /is not of installer kind nsis/ },
  { what: 'a build of another version', builds: () => [windowsBuild('nsis'), windowsBuild('msi', { version: '9.9.8' })], says: /is not of version 9\.9\.9/ },
  { what: 'builds with different update keys', builds: () => [windowsBuild('nsis'), windowsBuild('msi', { pubkey: 'b3RoZXIK' })], says: /carry different update keys/ },
];

for (const c of windowsRefused) {
  test(`a Windows release with ${c.what} is refused and writes no manifest`, () => {
    const out = mkdtempSync(path.join(work, 'out-'));
    const { status, stderr } = release(['--platforms', 'windows', ...(c.test === false ? [] : ['--test-release']),
      '--windows-builds', c.builds().join(',')], {}, out);
    assert.notEqual(status, 0);
    assert.match(stderr, c.says);
    assert.ok(!existsSync(path.join(out, 'update.json')));
  });
}

test('a Windows release lists the installer and the package under their keys, each signed with the release\'s comment', () => {
  const out = mkdtempSync(path.join(work, 'out-'));
  const { status, stderr } = release(['--platforms', 'windows', '--test-release', '--notes', '새 버전',
    '--windows-builds', `${windowsBuild('nsis')},${windowsBuild('msi')}`], {}, out);
  assert.equal(status, 0, stderr);
  const manifest = JSON.parse(readFileSync(path.join(out, 'update.json'), 'utf8'));
  assert.equal(manifest.version, '9.9.9');
  assert.equal(manifest.notes, '새 버전');
  const exe = 'Brenwick_9.9.9_x64-setup.exe';
  const msi = 'Brenwick_9.9.9_x64.msi';
  // Programs without a kind marker were installed per user: the plain key
  // is the installer's.
  const expected = { 'windows-x86_64-nsis': exe, 'windows-x86_64': exe, 'windows-x86_64-msi': msi };
  assert.deepEqual(Object.keys(manifest.platforms).sort(), Object.keys(expected).sort());
  for (const [key, file] of Object.entries(expected)) {
    const entry = manifest.platforms[key];
    assert.equal(entry.url, `https://cdn.example/r/${file}`, key);
    assert.equal(entry.signature, readFileSync(path.join(out, `${file}.minisig`)).toString('base64'), key);
    const signature = Buffer.from(entry.signature, 'base64').toString('utf8').split('\n');
    assert.equal(signature[2], `trusted comment: brenwick 9.9.9 ${file}`, key);
    execFileSync('minisign', ['-V', '-q', '-p', path.join(work, 'other.pub'), '-m', path.join(out, file), '-x', path.join(out, `${file}.minisig`)]);
  }
  // Each from its own build: the package holds the build of its kind.
  const tables = execFileSync('msiinfo', ['export', path.join(out, msi), 'Property'], { encoding: 'utf8' });
  assert.match(tables, /ProductVersion\t9\.9\.9/);
  assert.equal(readFileSync(path.join(out, exe)).subarray(0, 2).toString(), 'MZ');
  // The Group Policy templates go beside the package when the repository has them.
  const policy = path.join(root, 'installer/windows/policy');
  if (existsSync(policy)) {
    assert.deepEqual(readdirSync(path.join(out, 'policy'), { recursive: true }).sort(), readdirSync(policy, { recursive: true }).sort());
  } else {
    assert.ok(!existsSync(path.join(out, 'policy')));
  }
});
