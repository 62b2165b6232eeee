// What the program leaves for support: its log file (with login values
// masked), the report of a run that did not end, the command-line answers
// (--version, --help) and the diagnostic report against the local service
// stand-in (a proxy's password masked in it, and the report opened with
// --open), on the real binary.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import {
  startDisplay, makeHome, launch, findWindow, x11, waitUntil, buildVersion, recordingStandIns, runToEnd, reportValues,
} from './lib/harness.mjs';
import { startService } from './lib/service.mjs';

let screen;
before(async () => { screen = await startDisplay(); });
after(() => screen.stop());

const logsOf = (home) => path.join(home.env.XDG_STATE_HOME, 'brenwick', 'logs');
const logText = (home) => {
  const file = path.join(logsOf(home), 'brenwick.log');
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
};

// The report file a diagnosis names on its last line, and its text.
function savedReport(home, stdout) {
  const file = reportValues(stdout)['report.file'];
  assert.equal(path.dirname(file), logsOf(home));
  return { file, text: readFileSync(file, 'utf8') };
}

test('the running instance keeps a log file, masks login values there, and reports a killed run at its next start', async () => {
  const home = makeHome();
  const link = 'quillo://login?memNo=98765&memName=%EA%B9%80';
  const first = launch({ home, display: screen.display, args: [link] });
  let second;
  try {
    await findWindow(screen.display, '브렌윅');
    await first.waitForLine('🧹 캐시 정리 완료');
    // Standard output shows the same lines, masked as the file's are.
    assert.deepEqual(first.stdout.slice(0, 2), ['🧹 캐시 정리 시작...', '🧹 캐시 정리 완료']);
    assert.ok(first.stdout.includes('딥링크 발견: quillo://login?memNo=***&memName=***'));
    assert.ok(!first.stdout.some((l) => l.includes('98765')), 'the member number reached standard output');
    // The file gets each line within a second or so, stamped and masked.
    await waitUntil(() => logText(home).includes('딥링크 발견'), { what: 'the log file', timeout: 10000 });
    const text = logText(home);
    assert.match(text, new RegExp(`^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d 브렌윅 ${buildVersion()} \\(`, 'm'));
    assert.match(text, /^\S+ 🧹 캐시 정리 시작\.\.\.$/m);
    assert.match(text, /딥링크 발견: quillo:\/\/login\?memNo=\*\*\*&memName=\*\*\*$/m);
    assert.ok(!text.includes('98765'), 'the member number reached the log file');
    assert.ok(existsSync(path.join(logsOf(home), 'running')));

    // --version and --help answer at once, without handing over to the
    // running instance.
    const version = await runToEnd(['--version'], home);
    assert.equal(version.code, 0);
    assert.match(version.stdout, new RegExp(`^브렌윅 ${buildVersion().replaceAll('.', '\\.')} \\(`));
    const help = await runToEnd(['--help'], home);
    assert.equal(help.code, 0);
    assert.match(help.stdout, /--diagnose/);
    assert.ok(help.stdout.includes(logsOf(home)), help.stdout);
    assert.ok(!first.stdout.some((l) => l.startsWith('단일 인스턴스: 새 인스턴스 시도')), first.stdout.join('\n'));

    first.child.kill('SIGKILL');
    await first.exited;

    second = launch({ home, display: screen.display });
    await findWindow(screen.display, '브렌윅');
    await waitUntil(() => logText(home).includes('이전 실행이 정상적으로 끝나지 않았습니다'),
      { what: 'the report of the killed run', timeout: 10000 });
    assert.match(logText(home),
      new RegExp(`이전 실행이 정상적으로 끝나지 않았습니다: 버전 ${buildVersion().replaceAll('.', '\\.')}, 시작 \\S+, 프로세스 ${first.child.pid}$`, 'm'));
    await second.waitForLine('🧹 캐시 정리 완료');
    assert.ok(!second.stdout.some((l) => l.includes('이전 실행')), 'the report reached standard output');

    // A run that ends as it should leaves nothing to report.
    x11(screen.display, 'wmctrl', ['-c', '브렌윅']);
    assert.equal((await second.exited).code, 0);
    assert.ok(!existsSync(path.join(logsOf(home), 'running')));

    // The registration the run wrote, as the report finds it.
    const diagnosis = await runToEnd(['--diagnose'], home);
    const registered = reportValues(diagnosis.stdout)['scheme.quillo'];
    assert.match(registered, /^net\.velmora\.brenwick\.desktop \(.*\), Exec=.*brenwick.* %u$/);
  } finally {
    await first.stop();
    if (second) await second.stop();
    home.remove();
  }
});

test('--diagnose reports each service host\'s steps, its TLS issuer and status, and a host that does not answer, without hanging', async () => {
  const home = makeHome();
  // The web site's port answers TCP and then nothing at all.
  const silent = createServer(() => {});
  await new Promise((resolve) => silent.listen(47801, '127.0.0.1', resolve));
  const service = await startService(['--main-port', '47899']);
  try {
    const run = await runToEnd(['--diagnose'], home, { BRENWICK_EXTRA_CA_FILE: service.caFile });
    assert.equal(run.code, 0, run.stderr);
    const report = reportValues(run.stdout);
    assert.equal(report['program.version'], buildVersion());
    assert.match(report['webview.runtime'], /^WebKitGTK \d+\.\d+\.\d+/);
    assert.match(report['data.free'], /GiB$/);
    assert.equal(report['logs.folder'], logsOf(home));
    assert.ok(report.proxy);

    for (const host of ['content_server', 'update_manifest']) {
      assert.match(report[`host.${host}.resolve`], /^ok/, host);
      assert.match(report[`host.${host}.connect`], /^ok/, host);
      assert.match(report[`host.${host}.tls`], /^ok/, host);
      assert.match(report[`host.${host}.tls_issuer`], /CN ?= ?Brenwick service stand-in CA/, host);
      assert.ok(report[`host.${host}.tls_expiry`], host);
      assert.match(report[`host.${host}.result`], /^ok, \d+ ms$/, host);
    }
    assert.match(report['host.content_server.http'], /^200 OK, \d+ ms$/);
    assert.match(report['host.update_manifest.http'], /^20[04] /);

    assert.match(report['host.web_site.connect'], /^ok/);
    assert.match(report['host.web_site.tls'], /^no answer within \d+ ms$/);
    assert.match(report['host.web_site.result'], /^no answer within \d+ ms: /);

    assert.match(report['scheme.quillo'], /^not registered: /);
    // The same report is kept in the logs folder.
    const saved = readdirSync(logsOf(home)).filter((n) => /^diagnosis-\d{8}-\d{6}\.txt$/.test(n));
    assert.equal(saved.length, 1);
    assert.equal(report['report.file'], path.join(logsOf(home), saved[0]));
    const kept = readFileSync(path.join(logsOf(home), saved[0]), 'utf8');
    assert.equal(`${kept}report.file: ${report['report.file']}\n`, run.stdout);
  } finally {
    silent.close();
    await service.stop();
    home.remove();
  }
});

test('--diagnose shows a proxy address without its user name and password, on screen and in the saved report', async () => {
  const home = makeHome();
  // A proxy that takes connections and closes them: every host check ends at once.
  const proxy = createServer((socket) => socket.destroy());
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
  const { port } = proxy.address();
  try {
    const run = await runToEnd(['--diagnose'], home, { https_proxy: `http://teacher7:s3cr3t-pw@127.0.0.1:${port}` });
    assert.equal(run.code, 0, run.stderr);
    assert.equal(reportValues(run.stdout).proxy, `https_proxy=http://***@127.0.0.1:${port}`);
    const saved = savedReport(home, run.stdout);
    assert.equal(reportValues(saved.text).proxy, `https_proxy=http://***@127.0.0.1:${port}`);
    for (const [where, text] of [['standard output', run.stdout], ['standard error', run.stderr], ['the saved report', saved.text]]) {
      for (const secret of ['teacher7', 's3cr3t-pw']) assert.ok(!text.includes(secret), `${secret} in ${where}`);
    }
  } finally {
    proxy.close();
    home.remove();
  }
});

test('--diagnose --open hands the saved report to the desktop\'s opener', async () => {
  const home = makeHome();
  const opener = recordingStandIns(home, ['xdg-open']);
  // Nothing listens on the service's ports here: each host fails at once.
  const run = await runToEnd(['--diagnose', '--open'], home, { PATH: `${opener.dir}:${process.env.PATH}`, ...opener.env });
  try {
    assert.equal(run.code, 0, run.stderr);
    const saved = savedReport(home, run.stdout);
    assert.ok(!run.stdout.includes('report.open:'), run.stdout);
    // The opener is started on its own and may record a moment after the program ends.
    await waitUntil(() => opener.started().length > 0, { what: 'the opener started' });
    assert.deepEqual(opener.started(), [{ program: 'xdg-open', args: [saved.file] }]);
  } finally {
    home.remove();
  }
});
