// The Windows program under Wine with the stand-in window shell: start-up,
// the scheme registration in the registry, login links on the command line,
// and the hand-over from later launches to the running instance.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { install, launch, registryValue, waitUntil, windowsPath } from './lib/wine.mjs';

const ready = (e) => e.event === 'ready';
const deliveredScript = (query) => `window.handleDeepLink('${query}');`;

async function startPrimary(installed, args = []) {
  const run = launch(installed, { args });
  await run.waitForEvent(ready, 'the first instance to be ready', 60000);
  return run;
}

test('the first start cleans up, opens "main", and registers the scheme with the program path', async () => {
  const installed = install();
  const run = await startPrimary(installed);
  try {
    const window = run.events().find((e) => e.event === 'window');
    assert.deepEqual({ label: window.label, title: window.title }, { label: 'main', title: '브렌윅' });
    await waitUntil(() => run.lines().includes('🧹 캐시 정리 완료'), { what: 'the cleanup lines' });
    assert.deepEqual(run.lines().slice(0, 1), ['🧹 캐시 정리 시작...']);

    const program = windowsPath(installed.program);
    const expected = [
      ['Software\\Classes\\quillo', null, 'URL:net.velmora.brenwick protocol'],
      ['Software\\Classes\\quillo', 'URL Protocol', ''],
      ['Software\\Classes\\quillo\\DefaultIcon', null, `${program},0`],
      ['Software\\Classes\\quillo\\shell\\open\\command', null, `"${program}" "%1"`],
    ];
    for (const [key, name, data] of expected) {
      assert.deepEqual(registryValue(key, name), { type: 'REG_SZ', data }, `${key} ${name ?? '(default)'}`);
    }
  } finally {
    assert.equal((await run.quit()).code, 0);
  }
});

test('a login link on the first command line is delivered about a second after start', async () => {
  const installed = install();
  const started = Date.now();
  const run = launch(installed, { args: ['quillo://login?memNo=7', 'quillo://other?a=1'] });
  try {
    await run.waitForEvent((e) => e.event === 'script', 'the delivery', 60000);
    assert.ok(Date.now() - started >= 1000);
    assert.deepEqual(run.scripts(), [deliveredScript('memNo=7')]);
    assert.ok(run.lines().includes('딥링크 발견: quillo://other?a=***'));
  } finally {
    await run.quit();
  }
});

test('a later launch hands its arguments over, exits 0 and the running instance receives the exact record', async () => {
  const installed = install();
  const primary = await startPrimary(installed);
  try {
    const link = "quillo://login?memNo=8&memName=%EA%B9%80'x";
    const later = launch(installed, { args: [link, '가 나|다'] });
    assert.equal((await later.exited).code, 0);
    assert.deepEqual(later.events(), [], 'the later launch made no window');

    const program = windowsPath(installed.program).replaceAll('\\', '\\\\');
    const line = `단일 인스턴스: 새 인스턴스 시도, args: ["${program}", "quillo://login?memNo=***&memName=***", "가 나", "다"]`;
    await waitUntil(() => primary.lines().includes(line), { what: `the hand-over line ${line}` });
    await waitUntil(() => primary.scripts().length === 1, { what: 'the delivery' });
    assert.deepEqual(primary.scripts(), [deliveredScript("memNo=8&memName=%EA%B9%80\\'x")]);
    const order = primary.events().map((e) => e.event).filter((e) => e === 'focus' || e === 'unminimize' || e === 'script');
    assert.deepEqual(order, ['focus', 'unminimize', 'script']);
  } finally {
    await primary.quit();
  }
});

test('a burst of twenty later launches loses none of them', async () => {
  const installed = install();
  const primary = await startPrimary(installed);
  try {
    const launches = Array.from({ length: 20 }, (_, i) => launch(installed, { args: [`quillo://login?memNo=${i}`] }));
    const codes = await Promise.all(launches.map(async (l) => (await l.exited).code));
    assert.deepEqual(codes, Array(20).fill(0));
    await waitUntil(() => primary.scripts().length === 20, { what: 'twenty deliveries', timeout: 60000 });
    const expected = Array.from({ length: 20 }, (_, i) => deliveredScript(`memNo=${i}`));
    assert.deepEqual([...primary.scripts()].sort(), [...expected].sort());
  } finally {
    await primary.quit();
  }
});
