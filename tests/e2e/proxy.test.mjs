// Behind a school's proxy (Debian's squid, started here) chosen by the
// desktop's settings as GNOME keeps them (in the home's own settings, a
// script run by GLib's PAC runner on a private session bus): the update check and its download reach the
// service stand-in through a proxy that asks for a Basic sign-in the
// settings hold; without those credentials the check fails with the
// proxy's Korean refusal; an automatic configuration script served here
// sends the content server through the proxy and the web site directly;
// an NTLM proxy (squid's fake helper) is answered with the user's
// identity; and `--diagnose` names each host's proxy, what chose it and
// its sign-in.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync } from 'node:fs';
import {
  startDisplay, makeHome, launch, x11, waitUntil, recordingStandIns, startSessionBus, runToEnd, reportValues,
} from './lib/harness.mjs';
import { startService } from './lib/service.mjs';
import { startSquid, squidProgram, desktopProxySettings } from './lib/squid.mjs';

const skip = existsSync(squidProgram) ? false : 'squid is not installed (scripts/setup.sh installs it)';

let screen;
let service;
let bus;
let signedIn;
let open;
let ntlm;
let pacServer;
let pacRequests = 0;

before(async () => {
  if (skip) return;
  screen = await startDisplay();
  bus = await startSessionBus();
  service = await startService(['--offer-update', '1.2.0']);
  signedIn = await startSquid({ users: { teacher: 'chalk-42' } });
  open = await startSquid();
  ntlm = await startSquid({ ntlm: true });
  // The content server (port 47802) through the open proxy, the rest direct.
  pacServer = createServer((request, response) => {
    pacRequests += 1;
    response.setHeader('content-type', 'application/x-ns-proxy-autoconfig');
    response.end(`function FindProxyForURL(url, host) {
  if (url.indexOf(':47802/') >= 0) return 'PROXY ${open.address}';
  return 'DIRECT';
}\n`);
  });
  await new Promise((resolve) => pacServer.listen(0, '127.0.0.1', resolve));
});

after(async () => {
  if (skip) return;
  pacServer.close();
  await open.stop();
  await ntlm.stop();
  await signedIn.stop();
  await service.stop();
  bus.stop();
  screen.stop();
});

// GNOME's manual mode with a proxy (the Basic one unless told) for every
// address (its default leaves localhost out), with or without its
// credentials.
function manualProxy(home, { credentials, proxy = signedIn }) {
  return desktopProxySettings(home, {
    'org.gnome.system.proxy mode': "'manual'",
    'org.gnome.system.proxy ignore-hosts': '@as []',
    'org.gnome.system.proxy.http host': "'127.0.0.1'",
    'org.gnome.system.proxy.http port': String(proxy.port),
    'org.gnome.system.proxy.https host': "'127.0.0.1'",
    'org.gnome.system.proxy.https port': String(proxy.port),
    'org.gnome.system.proxy.http use-authentication': credentials ? 'true' : 'false',
    'org.gnome.system.proxy.http authentication-user': "'teacher'",
    'org.gnome.system.proxy.http authentication-password': credentials ? "'chalk-42'" : "''",
  });
}

function scriptProxy(home, url) {
  return desktopProxySettings(home, {
    'org.gnome.system.proxy mode': "'auto'",
    'org.gnome.system.proxy autoconfig-url': `'${url}'`,
    'org.gnome.system.proxy ignore-hosts': '@as []',
  });
}

// Runs `--diagnose` to its end; its "key: value" lines and output.
async function diagnose(home, extraEnv) {
  const run = await runToEnd(['--diagnose'], home, {
    BRENWICK_EXTRA_CA_FILE: service.caFile, DBUS_SESSION_BUS_ADDRESS: bus.address, ...extraEnv,
  });
  return { ...run, values: reportValues(run.stdout) };
}

const tunnels = (proxy, port) => proxy.requests().filter((r) => r.includes(` CONNECT localhost:${port} `));

test('the desktop\'s proxy with its Basic sign-in carries the update check and the download', { skip }, async () => {
  const home = makeHome();
  const opener = recordingStandIns(home, ['xdg-open']);
  const before = tunnels(signedIn, 47802).length;
  const run = launch({
    home, display: screen.display,
    extraEnv: {
      BRENWICK_PAGE_CONSOLE: '1', BRENWICK_EXTRA_CA_FILE: service.caFile, DBUS_SESSION_BUS_ADDRESS: bus.address,
      PATH: `${opener.dir}:${process.env.PATH}`, ...opener.env, ...manualProxy(home, { credentials: true }),
    },
  });
  try {
    const question = await waitUntil(() => {
      try {
        return x11(screen.display, 'xdotool', ['search', '--onlyvisible', '--name', '^업데이트 알림$']).trim().split('\n')[0];
      } catch { return undefined; }
    }, { what: 'the update question', timeout: 30000 });
    assert.ok(service.lines.includes('content GET /api/apps/tolvik/launcher/update.json 200'));
    x11(screen.display, 'xdotool', ['windowactivate', '--sync', question, 'key', 'Return']);
    // The stand-in's key did not sign the installer: refused after the whole download.
    await waitUntil(() => run.stderr.find((l) => l.includes('CONSOLE ERROR 업데이트 체크 실패:')),
      { what: 'the end of the download', timeout: 30000 });
    assert.ok(service.lines.some((l) => /^content GET \/download\/\S+ 200$/.test(l)), service.lines.join('\n'));
    // The check and the download each went through the proxy, signed in.
    const signed = tunnels(signedIn, 47802).slice(before);
    assert.ok(signed.filter((r) => r === 'TCP_TUNNEL/200 CONNECT localhost:47802 teacher').length >= 2,
      signedIn.requests().join('\n'));
  } finally {
    await run.stop();
    home.remove();
  }
});

test('without the desktop\'s credentials the proxy\'s refusal fails the check with its Korean text', { skip }, async () => {
  const home = makeHome();
  const run = launch({
    home, display: screen.display,
    extraEnv: {
      BRENWICK_PAGE_CONSOLE: '1', BRENWICK_EXTRA_CA_FILE: service.caFile, DBUS_SESSION_BUS_ADDRESS: bus.address,
      ...manualProxy(home, { credentials: false }),
    },
  });
  try {
    const failure = await waitUntil(() => run.stderr.find((l) => l.includes('CONSOLE ERROR 업데이트 체크 실패:')),
      { what: 'the check\'s failure', timeout: 30000 });
    assert.ok(failure.includes(`프록시 인증 실패: ${signedIn.address} (Basic)`), failure);
    assert.ok(!failure.includes('no answer for'), `the refusal, not the idle limit, ended it: ${failure}`);
  } finally {
    await run.stop();
    home.remove();
  }

  const second = makeHome();
  try {
    const report = await diagnose(second, manualProxy(second, { credentials: false }));
    assert.equal(report.code, 0, report.stderr);
    for (const host of ['web_site', 'content_server', 'update_manifest']) {
      assert.equal(report.values[`host.${host}.proxy`], `${signedIn.address} (manual)`, host);
      assert.equal(report.values[`host.${host}.proxy_auth`], 'Basic, not answered', host);
      assert.match(report.values[`host.${host}.result`],
        new RegExp(`^failed after \\d+ ms: request to \\S+ failed: 프록시 인증 실패: ${signedIn.address} \\(Basic\\)$`), host);
    }
  } finally {
    second.remove();
  }
});

test('--diagnose names the desktop\'s proxy and its passed sign-in for each host', { skip }, async () => {
  const home = makeHome();
  try {
    const report = await diagnose(home, manualProxy(home, { credentials: true }));
    assert.equal(report.code, 0, report.stderr);
    assert.equal(report.values['host.content_server.proxy'], `${signedIn.address} (manual)`);
    assert.equal(report.values['host.content_server.proxy_auth'], 'Basic, passed');
    assert.equal(report.values.proxy, 'GNOME settings: manual; environment: none (direct)');
    assert.match(report.values['host.content_server.result'], /^ok, \d+ ms$/);
    assert.ok(!report.stdout.includes('chalk-42'), 'the password reached the report');
  } finally {
    home.remove();
  }
});

test('--diagnose names an NTLM sign-in answered with the user\'s identity', { skip }, async () => {
  const home = makeHome();
  try {
    const report = await diagnose(home, manualProxy(home, { credentials: false, proxy: ntlm }));
    assert.equal(report.code, 0, report.stderr);
    for (const host of ['web_site', 'content_server', 'update_manifest']) {
      assert.equal(report.values[`host.${host}.proxy`], `${ntlm.address} (manual)`, host);
      assert.equal(report.values[`host.${host}.proxy_auth`], 'NTLM, passed', host);
      assert.match(report.values[`host.${host}.result`], /^ok, \d+ ms$/, host);
    }
  } finally {
    home.remove();
  }
});

test('an automatic configuration script sends the content server through the proxy and the web site directly', { skip }, async () => {
  const home = makeHome();
  const { port } = pacServer.address();
  const before = open.requests().length;
  try {
    const report = await diagnose(home, scriptProxy(home, `http://127.0.0.1:${port}/school.pac`));
    assert.equal(report.code, 0, report.stderr);
    assert.ok(pacRequests > 0, 'the script was fetched');
    assert.equal(report.values.proxy, `GNOME settings: script (http://127.0.0.1:${port}/school.pac); environment: none (direct)`);
    for (const host of ['content_server', 'update_manifest']) {
      assert.equal(report.values[`host.${host}.proxy`], `${open.address} (script)`, host);
      assert.equal(report.values[`host.${host}.proxy_auth`], 'none', host);
      assert.match(report.values[`host.${host}.result`], /^ok, \d+ ms$/, host);
    }
    assert.equal(report.values['host.web_site.proxy'], 'direct (script)');
    assert.equal(report.values['host.web_site.proxy_note'], undefined);
    const through = open.requests().slice(before);
    assert.ok(through.some((r) => r.startsWith('TCP_TUNNEL/200 CONNECT localhost:47802 ')), through.join('\n'));
    assert.ok(!through.some((r) => r.includes('localhost:47801')), through.join('\n'));
  } finally {
    home.remove();
  }
});

test('a script that cannot be fetched leaves each host direct, with a note', { skip }, async () => {
  const home = makeHome();
  // A port where nothing listens: the closed PAC server's own, free again.
  const closed = createServer();
  await new Promise((resolve) => closed.listen(0, '127.0.0.1', resolve));
  const { port } = closed.address();
  await new Promise((resolve) => closed.close(resolve));
  try {
    const report = await diagnose(home, scriptProxy(home, `http://127.0.0.1:${port}/gone.pac`));
    assert.equal(report.code, 0, report.stderr);
    for (const host of ['web_site', 'content_server']) {
      assert.equal(report.values[`host.${host}.proxy`], 'direct (script)', host);
      assert.match(report.values[`host.${host}.proxy_note`],
        /^the automatic proxy configuration script could not be fetched \(.+\): connecting directly$/, host);
    }
    // The program's own update check says so in its log, and goes on direct.
    const run = launch({
      home, display: screen.display,
      extraEnv: {
        BRENWICK_EXTRA_CA_FILE: service.caFile, DBUS_SESSION_BUS_ADDRESS: bus.address,
        ...scriptProxy(home, `http://127.0.0.1:${port}/gone.pac`),
      },
    });
    try {
      const line = await waitUntil(() => run.stdout.find((l) => l.includes('update check went without a proxy: ')),
        { what: 'the log line of the check that went direct', timeout: 30000 });
      assert.match(line, /the automatic proxy configuration script could not be fetched \(.+\): connecting directly$/);
    } finally {
      await run.stop();
    }
  } finally {
    home.remove();
  }
});

// After the other script tests: GLib's PAC runner on this bus may still wait on
// that server once the test is over.
test('a script server that never answers leaves each host direct within the limit, with a note', { skip }, async () => {
  const home = makeHome();
  const silent = createServer(() => {});
  await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
  const { port } = silent.address();
  try {
    const report = await diagnose(home, scriptProxy(home, `http://127.0.0.1:${port}/slow.pac`));
    assert.equal(report.code, 0, report.stderr);
    for (const host of ['web_site', 'content_server']) {
      assert.equal(report.values[`host.${host}.proxy`], 'direct (script)', host);
      assert.match(report.values[`host.${host}.proxy_note`],
        /^proxy lookup for \S+ failed \(no answer within 5 s\): connecting directly$/, host);
      assert.match(report.values[`host.${host}.result`], /^ok, \d+ ms$/, host);
    }
  } finally {
    silent.closeAllConnections();
    silent.close();
    home.remove();
  }
});

test('the environment\'s proxy is used and named so outside GNOME and where GNOME\'s mode leaves the choice to it', { skip }, async () => {
  const cases = [
    ['outside GNOME', () => ({})],
    ['GNOME mode none', (home) => desktopProxySettings(home, { 'org.gnome.system.proxy mode': "'none'" })],
  ];
  for (const [name, desktop] of cases) {
    const home = makeHome();
    try {
      const report = await diagnose(home, { ...desktop(home), https_proxy: `http://${open.address}` });
      assert.equal(report.code, 0, report.stderr);
      assert.equal(report.values['host.content_server.proxy'], `${open.address} (environment)`, name);
      assert.match(report.values['host.content_server.result'], /^ok, \d+ ms$/, name);
    } finally {
      home.remove();
    }
  }
});
