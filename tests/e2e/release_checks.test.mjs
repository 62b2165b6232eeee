// What the release command refuses to make a production release of, each
// found right after the build is configured: a build whose update key is
// not the one installed programs carry, a build that trusts an extra
// certificate authority, names a local host or lets the environment name
// its key or authority (test overrides), and a Windows installer
// without a code-signing certificate.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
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

function release(args, env = {}) {
  const out = mkdtempSync(path.join(work, 'out-'));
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
