// --diagnose behind a proxy, under Wine: for each service host the report
// names the proxy the user's Internet settings give for it and what chose
// it, the proxy's sign-in, and why a configuration script was not used;
// nothing secret in a proxy's address reaches the report. The settings are
// written to the Wine prefix's current user as Windows keeps them (the
// Connections key's DefaultConnectionSettings) and taken out again after
// each case. No proxy listens at the addresses named: the lines say what
// was chosen, whatever became of the request.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { install } from './lib/wine.mjs';

const connections = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections';
const reg = (...args) => execFileSync('wine', ['reg', ...args], { env: process.env, stdio: 'ignore' });

// The DefaultConnectionSettings record: version 0x46, a counter, the flags
// (1 direct, 2 fixed proxy, 4 script, 8 detection), then the proxy, the
// bypass list and the script's address, each after its length.
function connectionRecord({ flags, proxy = '', bypass = '', script = '' }) {
  const number = (n) => { const b = Buffer.alloc(4); b.writeUInt32LE(n); return b; };
  const text = (t) => Buffer.concat([number(Buffer.byteLength(t)), Buffer.from(t)]);
  return Buffer.concat([number(0x46), number(1), number(flags), text(proxy), text(bypass),
    text(script), Buffer.alloc(32)]).toString('hex');
}

function diagnoseWith(settings) {
  reg('add', connections, '/v', 'DefaultConnectionSettings', '/t', 'REG_BINARY',
    '/d', connectionRecord(settings), '/f');
  const installed = install();
  const run = spawnSync('wine', [installed.program, '--diagnose'],
    { env: process.env, encoding: 'utf8', timeout: 90000 });
  assert.equal(run.status, 0, run.stderr);
  const lines = Object.fromEntries(run.stdout.split('\n').filter((l) => l && !l.startsWith('#'))
    .map((l) => [l.slice(0, l.indexOf(': ')), l.slice(l.indexOf(': ') + 2)]));
  return { text: run.stdout, lines };
}

afterEach(() => {
  try { reg('delete', connections, '/v', 'DefaultConnectionSettings', '/f'); } catch { /* none */ }
});

const hosts = ['web_site', 'content_server', 'update_manifest'];

test('a fixed proxy is named for every host it serves, and a bypassed host goes direct', () => {
  const through = diagnoseWith({ flags: 3, proxy: '127.0.0.1:9', bypass: '*.example.invalid' });
  assert.equal(through.lines.proxy, 'automatic detection off; proxy 127.0.0.1:9; bypass *.example.invalid');
  for (const host of hosts) {
    assert.equal(through.lines[`host.${host}.proxy`], '127.0.0.1:9 (manual)', host);
    assert.equal(through.lines[`host.${host}.proxy_auth`], 'none', host);
  }
  const bypassed = diagnoseWith({ flags: 3, proxy: '127.0.0.1:9', bypass: 'localhost' });
  for (const host of hosts) {
    assert.equal(bypassed.lines[`host.${host}.proxy`], 'direct (manual)', host);
    assert.equal(bypassed.lines[`host.${host}.proxy_auth`], undefined, host);
  }
});

test('a script that cannot be fetched leaves each host direct, with the reason', () => {
  const { lines } = diagnoseWith({ flags: 5, script: 'http://127.0.0.1:1/proxy.pac' });
  for (const host of hosts) {
    assert.equal(lines[`host.${host}.proxy`], 'direct (none)', host);
    assert.match(lines[`host.${host}.proxy_note`],
      /^configuration script http:\/\/127\.0\.0\.1:1\/proxy\.pac not used: the script could not be downloaded \(os error 12167\)$/);
  }
});

test('a user name and password in the proxy settings are never shown', () => {
  const { text, lines } = diagnoseWith({
    flags: 7,
    proxy: 'http=teacher:s3cret@127.0.0.1:9;https=teacher:s3cret@127.0.0.1:9',
    script: 'http://teacher:s3cret@127.0.0.1:1/proxy.pac',
  });
  assert.ok(!text.includes('s3cret'), text);
  assert.ok(!text.includes('teacher'), text);
  assert.equal(lines.proxy, 'automatic detection off; configuration script http://***@127.0.0.1:1/proxy.pac; ' +
    'proxy http=***@127.0.0.1:9;https=***@127.0.0.1:9');
  assert.equal(lines['host.web_site.proxy'], '***@127.0.0.1:9 (manual)');
});
