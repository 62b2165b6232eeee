// An installation whose modules come from another build than the program
// (an update that stopped half-way): the program calls nothing of such a
// module, tells the user in Korean to reinstall, and exits with its own
// status, 102, instead of crashing at every start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync } from 'node:fs';
import path from 'node:path';
import { answerMessageBox, buildDir, install, launch } from './lib/wine.mjs';

// A module that names another build (tests/unit/support/build_module.cpp).
const otherBuild = path.join(buildDir, 'tests/unit/platform_win32/platform_win32_tests_other_build_module.dll');

for (const module of ['brenwick-updater.dll', 'brenwick-shell-webview2.dll']) {
  test(`${module} of another build: a request to reinstall and status 102`, async () => {
    const installed = install();
    copyFileSync(otherBuild, path.join(installed.folder, module));
    const run = launch(installed);
    const text = await answerMessageBox('브렌윅');
    assert.equal((await run.exited).code, 102);
    assert.match(text.join('\n'), /브렌윅의 설치가 완전하지 않습니다[\s\S]*다시 설치해 주세요/);
    assert.match(run.stderr(), new RegExp(`애플리케이션 시작 실패: .*${module.replaceAll('.', '\\.')} is of build 0\\.0\\.1\\+another-build, the program of build `));
  });
}
