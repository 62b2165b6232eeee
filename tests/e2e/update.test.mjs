// The update prompt through the bridge, on the real program against the
// service stand-in offering a newer version: the check, the native question,
// the download, and the signature check that refuses an installer signed by
// a key other than the program's own: no installer is written or started
// (a recording stand-in for the desktop's package opener stands first on
// PATH) and the program goes on running.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import {
  makeHome, launch, x11, waitUntil, recordingStandIns,
} from './lib/harness.mjs';
import { displayAndService } from './lib/service.mjs';

const stage = displayAndService(['--offer-update', '1.2.0']);

test('an offered update is asked about, downloaded, and refused when another key signed it', async () => {
  const home = makeHome();
  const opener = recordingStandIns(home, ['xdg-open']);
  const run = launch({
    home, display: stage.screen.display,
    extraEnv: {
      BRENWICK_PAGE_CONSOLE: '1', BRENWICK_EXTRA_CA_FILE: stage.service.caFile, PATH: `${opener.dir}:${process.env.PATH}`, ...opener.env,
    },
  });
  try {
    const question = await waitUntil(() => {
      try {
        return x11(stage.screen.display, 'xdotool', ['search', '--onlyvisible', '--name', '^업데이트 알림$']).trim().split('\n')[0];
      } catch { return undefined; }
    }, { what: 'the update question', timeout: 30000 });
    assert.ok(stage.service.lines.includes('content GET /api/apps/tolvik/launcher/update.json 200'));
    x11(stage.screen.display, 'xdotool', ['windowactivate', '--sync', question, 'key', 'Return']);
    const failure = await waitUntil(() => run.stderr.find((l) => l.includes('CONSOLE ERROR 업데이트 체크 실패:')),
      { what: 'the refusal', timeout: 30000 });
    assert.ok(failure.endsWith('The signature was created with a different key than the one provided'), failure);
    assert.ok(stage.service.lines.some((l) => /^content GET \/download\/\S+ 200$/.test(l)), stage.service.lines.join('\n'));
    // Refused before anything is installed: no installer's folder in the
    // private temporary folders, no start of the package opener (a start
    // would also have ended the program).
    for (const folder of [home.env.TMPDIR, home.env.XDG_RUNTIME_DIR]) {
      assert.deepEqual(readdirSync(folder).filter((name) => name.includes('-updater-')), [], folder);
    }
    assert.deepEqual(opener.started(), []);
    assert.equal(run.child.exitCode, null, 'the program goes on running');
  } finally {
    await run.stop();
    home.remove();
  }
});
