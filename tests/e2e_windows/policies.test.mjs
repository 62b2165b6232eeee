// The administrator's policy in the registry, on the real Windows program
// under Wine with the stand-in window shell asking the updater as the page
// does: DisableUpdates 1 under HKLM's policy key answers the check with no
// update and asks the service stand-in nothing, the machine's 0 wins over
// the user's 1 (the check asks), and a machine value of the wrong type is
// logged as ignored and leaves it to the user's. The values are written
// into the test's own prefix and removed afterwards.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { install, launch } from './lib/wine.mjs';
import { startService } from './lib/service.mjs';

const key = 'SOFTWARE\\Policies\\Velmora\\Brenwick';
const manifestRequest = (line) => /^content GET \/api\/apps\/\S+\/update\.json /.test(line);
let service;

function reg(args) {
  execFileSync('wine', ['reg', ...args], { env: process.env, stdio: 'ignore' });
}

function setPolicies(values) {
  for (const root of ['HKLM', 'HKCU']) {
    try { reg(['delete', `${root}\\SOFTWARE\\Policies\\Velmora`, '/f']); } catch { /* not there */ }
  }
  for (const { root, type, data } of values) {
    reg(['add', `${root}\\${key}`, '/v', 'DisableUpdates', '/t', type, '/d', data, '/f']);
  }
}

before(async () => {
  service = await startService(['--offer-update', '9.9.9']);
});

after(async () => {
  setPolicies([]);
  await service.stop();
});

// One start that asks the updater once; the check's answer, the log and the
// manifest requests the stand-in saw meanwhile.
async function checkOnce() {
  const installed = install();
  const before = service.lines.filter(manifestRequest).length;
  const run = launch(installed, { requests: [{ updater: 'check' }] });
  try {
    const answer = await run.waitForEvent((e) => e.event === 'answer' && e.updater === 'check', 'the update check', 60000);
    return { answer, lines: run.lines(), requests: service.lines.filter(manifestRequest).length - before };
  } finally {
    assert.equal((await run.quit()).code, 0);
  }
}

const refused = (source) => `업데이트가 정책으로 꺼져 있습니다 (DisableUpdates): ${source}\\${key}`;

const cases = [
  { what: 'the machine\'s 1 turns updates off', values: [{ root: 'HKLM', type: 'REG_DWORD', data: '1' }], off: 'HKLM' },
  {
    what: 'the machine\'s 0 wins over the user\'s 1',
    values: [{ root: 'HKLM', type: 'REG_DWORD', data: '0' }, { root: 'HKCU', type: 'REG_DWORD', data: '1' }],
  },
  {
    what: 'the machine\'s string "0" is ignored and logged, and the user\'s 1 turns updates off',
    values: [{ root: 'HKLM', type: 'REG_SZ', data: '0' }, { root: 'HKCU', type: 'REG_DWORD', data: '1' }],
    off: 'HKCU',
    ignored: 'REG_SZ, not REG_DWORD',
  },
];

for (const c of cases) {
  test(`policy: ${c.what}`, async () => {
    setPolicies(c.values);
    const { answer, lines, requests } = await checkOnce();
    if (c.off) {
      assert.equal(answer.value, null, JSON.stringify(answer));
      assert.equal(requests, 0);
      assert.ok(lines.some((l) => l.endsWith(refused(c.off))), lines.join('\n'));
    } else {
      assert.equal(answer.value?.version, '9.9.9', JSON.stringify(answer));
      assert.equal(requests, 1);
      assert.ok(!lines.some((l) => l.includes('업데이트가 정책으로 꺼져 있습니다')), lines.join('\n'));
    }
    if (c.ignored) {
      assert.ok(lines.some((l) => l.endsWith(`정책 무시됨: DisableUpdates ignored: ${c.ignored} (HKLM\\${key})`)), lines.join('\n'));
    }
  });
}
