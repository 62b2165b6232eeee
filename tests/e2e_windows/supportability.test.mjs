// What the Windows program leaves for support, under Wine with the stand-in
// window shell: its log file in the user's local application data, a
// minidump when it crashes and the report of that run at the next start,
// its answer to --version, and --diagnose --open (the Start-menu entry)
// handing the saved report to the program text files open with.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import {
  buildDir, buildVersion, install, launch, waitUntil, windowsPath,
} from './lib/wine.mjs';

const user = execFileSync('id', ['-un']).toString().trim();
const logs = path.join(process.env.WINEPREFIX, 'drive_c', 'users', user, 'AppData', 'Local',
  'net.velmora.brenwick', 'logs');
const logText = () => {
  const file = path.join(logs, 'brenwick.log');
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
};
const dumps = () => (existsSync(logs) ? readdirSync(logs).filter((n) => /^crash-\d{8}-\d{6}-\d+\.dmp$/.test(n)) : []);
const ready = (e) => e.event === 'ready';

test('the running program writes its log file under LOCALAPPDATA, and --version answers without a window', async () => {
  const installed = install();
  const marker = `--marker-${Date.now()}`;
  const run = launch(installed, { args: [marker] });
  try {
    await run.waitForEvent(ready, 'the program to be ready', 60000);
    await waitUntil(() => logText().includes(marker), { what: 'the log file', timeout: 20000 });
    assert.match(logText(), new RegExp(`^\\S+ 명령줄 인자: \\[.*"${marker}"\\]$`, 'm'));
  } finally {
    assert.equal((await run.quit()).code, 0);
  }
  const version = spawnSync('wine', [installed.program, '--version'], { env: process.env, encoding: 'utf8' });
  assert.equal(version.status, 0);
  assert.match(version.stdout, new RegExp(`^브렌윅 ${buildVersion().replaceAll('.', '\\.')} \\(`));

  // The diagnosis runs on Windows' own means: the system's description,
  // the shell module's runtime, WinHTTP (nothing listens on the stand-in's
  // ports here, so each host fails at once) and the registry.
  const diagnosis = spawnSync('wine', [installed.program, '--diagnose'], { env: process.env, encoding: 'utf8', timeout: 60000 });
  assert.equal(diagnosis.status, 0, diagnosis.stderr);
  const report = Object.fromEntries(diagnosis.stdout.split('\n').filter((l) => l && !l.startsWith('#'))
    .map((l) => [l.slice(0, l.indexOf(': ')), l.slice(l.indexOf(': ') + 2)]));
  assert.match(report.os, /; version \d+\.\d+, build \d+.*; Wine /);
  assert.equal(report['webview.runtime'], 'the test shell (no webview)');
  assert.match(report.proxy, /^automatic detection (on|off); proxy /);
  assert.match(report['host.web_site.result'], /^failed after \d+ ms: /);
  assert.equal(report['scheme.quillo'],
    `HKEY_CURRENT_USER\\Software\\Classes\\quillo\\shell\\open\\command = "${windowsPath(installed.program)}" "%1"`);
  assert.ok(existsSync(path.join(logs, path.win32.basename(report['report.file']))), report['report.file']);
});

test('a crash leaves a minidump in the logs folder, and the next start reports that run', async () => {
  const installed = install();
  const before = new Set(dumps());
  const crashing = launch(installed, { env: { BRENWICK_FAKE_SHELL_CRASH: '1' } });
  const { code } = await crashing.exited;
  assert.notEqual(code, 0);
  const made = dumps().filter((n) => !before.has(n));
  assert.equal(made.length, 1, `new dumps: ${made}`);
  const kind = execFileSync('file', ['-b', path.join(logs, made[0])]).toString();
  assert.match(kind, /^Mini DuMP crash report/);

  const next = launch(installed);
  try {
    await next.waitForEvent(ready, 'the next start to be ready', 60000);
    await waitUntil(() => logText().includes(`충돌 기록 ${made[0]}`), { what: 'the report of the crashed run', timeout: 20000 });
    assert.match(logText(), new RegExp(`이전 실행이 정상적으로 끝나지 않았습니다: 버전 ${buildVersion().replaceAll('.', '\\.')}, .*, 충돌 기록 ${made[0]}`));
  } finally {
    assert.equal((await next.quit()).code, 0);
  }
});

test('the start-up trace names the phases the stand-in shell passes, in order (the updater module loads in the setup step)', async () => {
  const installed = install();
  const run = launch(installed, { env: { BRENWICK_TRACE_STARTUP: '1' } });
  try {
    await run.waitForEvent(ready, 'the program to be ready', 60000);
    await waitUntil(() => run.stderr().includes('setup step ended'), { what: 'the setup step' });
  } finally {
    assert.equal((await run.quit()).code, 0);
  }
  const phases = run.stderr().split(/\r?\n/).map((l) => l.match(/^startup-trace (\d+\.\d) ms (.+)$/)).filter(Boolean);
  assert.deepEqual(phases.map((m) => m[2]), [
    'main entered', 'single-instance decided', 'shell module loaded', 'toolkit initialised',
    'window created', 'updater module loaded', 'setup step begun', 'setup step ended',
  ]);
  const times = phases.map((m) => Number(m[1]));
  for (let i = 1; i < times.length; i += 1) assert.ok(times[i] >= times[i - 1], `${phases[i][2]} at ${times[i]} ms`);
});

// Makes text files open with the recording stand-in, copied into `folder` as
// report-opener.exe; returns the stand-in's log and a function that puts the
// association back as it was. The classes go into HKEY_CLASSES_ROOT itself:
// Wine does not read the user's own (HKCU\Software\Classes) into it.
function recordTextOpener(folder) {
  const opener = path.join(folder, 'report-opener.exe');
  copyFileSync(path.join(buildDir, 'tools/recorder/bin/powershell.exe'), opener);
  const reg = (...args) => execFileSync('wine', ['reg', ...args], { env: process.env, stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  let before;
  try {
    before = reg('query', 'HKEY_CLASSES_ROOT\\.txt', '/ve').match(/REG_SZ\s+(.*?)\r?$/m)?.[1];
  } catch { /* no association yet */ }
  reg('add', 'HKEY_CLASSES_ROOT\\.txt', '/ve', '/d', 'brenwick.test_report', '/f');
  reg('add', 'HKEY_CLASSES_ROOT\\brenwick.test_report\\shell\\open\\command', '/ve', '/d', `"${windowsPath(opener)}" "%1"`, '/f');
  return {
    log: path.join(folder, 'report-opener.jsonl'),
    restore() {
      reg('delete', 'HKEY_CLASSES_ROOT\\brenwick.test_report', '/f');
      if (before === undefined) reg('delete', 'HKEY_CLASSES_ROOT\\.txt', '/f');
      else reg('add', 'HKEY_CLASSES_ROOT\\.txt', '/ve', '/d', before, '/f');
    },
  };
}

test('--diagnose --open, the Start-menu entry, hands the saved report to the program that opens text files', async () => {
  const installed = install();
  const opener = recordTextOpener(installed.root);
  try {
    // Nothing listens on the stand-in's ports here: each host fails at once.
    const diagnosis = spawnSync('wine', [installed.program, '--diagnose', '--open'], {
      env: { ...process.env, BRENWICK_RECORDER_LOG: windowsPath(opener.log) }, encoding: 'utf8', timeout: 60000,
    });
    assert.equal(diagnosis.status, 0, diagnosis.stderr);
    assert.ok(!diagnosis.stdout.includes('report.open:'), diagnosis.stdout);
    const file = diagnosis.stdout.match(/^report\.file: (.+?)\r?$/m)[1];
    assert.ok(existsSync(path.join(logs, path.win32.basename(file))), file);
    // The opener runs on its own and may record a moment after the program ends.
    await waitUntil(() => existsSync(opener.log), { what: 'the opener started', timeout: 30000 });
    const started = readFileSync(opener.log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
    assert.deepEqual(started.map((s) => [s.program, s.args]), [['report-opener', [file]]]);
  } finally {
    opener.restore();
  }
});
