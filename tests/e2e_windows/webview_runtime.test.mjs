// The real WebView2 shell under Wine, which has no WebView2 runtime: the
// user is told what is missing and how to get it, and the program ends with
// the start-up failure status.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import path from 'node:path';
import { answerMessageBox, install, launch } from './lib/wine.mjs';

test('without a WebView2 runtime the program says what is missing in Korean and exits 101', async () => {
  const installed = install({ realShell: true });
  const run = launch(installed);
  const text = await answerMessageBox('브렌윅');
  const { code } = await run.exited;
  assert.equal(code, 101);
  const message = text.join('\n');
  assert.match(message, /브렌윅을 실행하려면 Microsoft Edge WebView2 런타임이 필요합니다\./);
  assert.match(message, /Evergreen 부트스트래퍼/);
  assert.match(message, /https:\/\/developer\.microsoft\.com\/microsoft-edge\/webview2\//);
  // The start-up failure line says why, for whoever reads the log.
  assert.match(run.stderr(), /애플리케이션 시작 실패: the WebView2 runtime cannot be used: no WebView2 runtime is installed/);
});

test('without the loader DLL beside the program the message asks for a new installation', async () => {
  const installed = install({ realShell: true });
  rmSync(path.join(installed.folder, 'WebView2Loader.dll'));
  const run = launch(installed);
  const text = await answerMessageBox('브렌윅');
  assert.equal((await run.exited).code, 101);
  assert.match(text.join('\n'), /WebView2Loader\.dll을 찾을 수 없습니다[\s\S]*다시 설치해 주세요/);
});
