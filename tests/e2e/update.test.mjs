// The update prompt through the bridge, on the real program against the
// service stand-in offering a newer version: the check, the native question,
// the download, and the signature check that refuses an installer signed by
// a key other than the program's own.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDisplay, makeHome, launch, x11, waitUntil } from './lib/harness.mjs';
import { startService } from './lib/service.mjs';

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

test('an offered update is asked about, downloaded, and refused when another key signed it', async () => {
  const home = makeHome();
  const run = launch({
    home, display: screen.display,
    extraEnv: { BRENWICK_PAGE_CONSOLE: '1', BRENWICK_EXTRA_CA_FILE: service.caFile },
  });
  try {
    const question = await waitUntil(() => {
      try {
        return x11(screen.display, 'xdotool', ['search', '--onlyvisible', '--name', '^업데이트 알림$']).trim().split('\n')[0];
      } catch { return undefined; }
    }, { what: 'the update question', timeout: 30000 });
    assert.ok(service.lines.includes('content GET /api/apps/tolvik/launcher/update.json 200'));
    x11(screen.display, 'xdotool', ['windowactivate', '--sync', question, 'key', 'Return']);
    const failure = await waitUntil(() => run.stderr.find((l) => l.includes('CONSOLE ERROR 업데이트 체크 실패:')),
      { what: 'the refusal', timeout: 30000 });
    assert.ok(failure.endsWith('The signature was created with a different key than the one provided'), failure);
    assert.ok(service.lines.some((l) => /^content GET \/download\/\S+ 200$/.test(l)), service.lines.join('\n'));
    assert.equal(run.child.exitCode, null, 'the program goes on running');
  } finally {
    await run.stop();
    home.remove();
  }
});
