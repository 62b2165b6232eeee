// The administrator's policy file on the real program (the test build reads
// the file BRENWICK_POLICY_FILE names instead of /etc/brenwick/policies.json):
// with updates turned off the start-up update check asks the service
// nothing and the log says why; a value of the wrong form is ignored, said
// so, and the check goes on; --diagnose reports the policy and its source.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { startDisplay, makeHome, launch, runToEnd, waitUntil } from './lib/harness.mjs';
import { startService } from './lib/service.mjs';

const manifestRequest = (line) => /^content GET \/api\/apps\/\S+\/update\.json /.test(line);

let screen;
let service;

before(async () => {
  screen = await startDisplay();
  service = await startService(['--offer-update', '1.2.0']);
});

after(async () => {
  await service.stop();
  screen.stop();
});

function withPolicy(text) {
  const home = makeHome();
  const file = path.join(home.root, 'policies.json');
  writeFileSync(file, text);
  return { home, env: { BRENWICK_EXTRA_CA_FILE: service.caFile, BRENWICK_POLICY_FILE: file }, file };
}

test('with updates turned off the start-up check asks the service nothing and logs the policy', async () => {
  const { home, env, file } = withPolicy('{"DisableUpdates": true}');
  const before = service.lines.filter(manifestRequest).length;
  const run = launch({ home, display: screen.display, extraEnv: env });
  try {
    const line = await run.waitForLine('업데이트가 정책으로 꺼져 있습니다 (DisableUpdates)', { timeout: 30000 });
    assert.ok(line.endsWith(`: ${file}`), line);
    // The line comes from the check itself, where a request would have begun.
    assert.equal(service.lines.filter(manifestRequest).length, before, service.lines.join('\n'));
  } finally {
    await run.stop();
    home.remove();
  }
});

test('a value of the wrong form is ignored, logged as such, and the check asks as before', async () => {
  const { home, env } = withPolicy('{"DisableUpdates": "yes"}');
  const before = service.lines.filter(manifestRequest).length;
  const run = launch({ home, display: screen.display, extraEnv: env });
  try {
    const line = await run.waitForLine('정책 무시됨: DisableUpdates', { timeout: 30000 });
    assert.match(line, /a JSON string, not true or false/);
    await waitUntil(() => service.lines.filter(manifestRequest).length > before, { what: 'the manifest request', timeout: 30000 });
    assert.ok(!run.stdout.some((l) => l.includes('업데이트가 정책으로 꺼져 있습니다')), run.stdout.join('\n'));
  } finally {
    await run.stop();
    home.remove();
  }
});

const diagnose = (home, env) => runToEnd(['--diagnose'], home, env);

test('--diagnose reports the installation and the policy in force with its file', async () => {
  const { home, env, file } = withPolicy('{"DisableUpdates": true}');
  try {
    const { code, stdout } = await diagnose(home, env);
    assert.equal(code, 0);
    assert.match(stdout, /^# 설치 \(installation\)$/m);
    // The build folder is not under /usr: a copy of the user's own.
    assert.match(stdout, /^install\.scope: per user$/m);
    assert.match(stdout, /^install\.installer: (deb|unknown)$/m);
    assert.ok(stdout.includes(`\npolicy.file.DisableUpdates: 1, in force (${file})\n`), stdout);
    assert.ok(stdout.includes(`\ninstall.updates: not offered: 업데이트가 정책으로 꺼져 있습니다 (DisableUpdates): ${file}\n`), stdout);
  } finally {
    home.remove();
  }
});
