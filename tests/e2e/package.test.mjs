// The Debian package of the release (scripts/release.sh), on this machine:
// installed with apt, a quillo:// link opened with xdg-open starts the
// installed program with the link, and removal leaves nothing behind; with
// the administrator's /etc/brenwick/policies.json turning updates off, the
// installed program's update check asks nothing and --diagnose says so. Needs
// root or a sudo that asks no password (apt), and is skipped without a
// release; scripts/test.sh counts the skip as a failure where it could have
// installed the package.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readlinkSync, rmSync, rmdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import path from 'node:path';
import { startDisplay, makeHome, waitUntil, findWindow, fromProcesses } from './lib/harness.mjs';
import { releaseUnderTest, skipWithoutRelease } from './lib/release.mjs';

const release = releaseUnderTest();
// apt runs as root: directly, or through a sudo that asks no password.
const asRoot = process.getuid() === 0 ? [] : ['sudo', '-n', '--preserve-env=DEBIAN_FRONTEND'];
function canInstallPackages() {
  if (!asRoot.length) return true;
  try {
    execFileSync('sudo', ['-n', 'true'], { stdio: 'ignore' });
    return true;
  } catch { return false; }
}
const skip = skipWithoutRelease ||
  (canInstallPackages() ? false : 'installing a package needs root or a sudo that asks no password');
let screen;

const installedFiles = [
  '/usr/bin/brenwick',
  '/usr/lib/brenwick/brenwick',
  '/usr/lib/brenwick/brenwick-shell-gtk.so',
  '/usr/lib/brenwick/brenwick-updater.so',
  '/usr/share/applications/brenwick.desktop',
  '/usr/share/icons/hicolor/48x48/apps/brenwick.png',
  '/usr/share/icons/hicolor/256x256/apps/brenwick.png',
  '/usr/share/doc/brenwick/README.Debian',
];

function packageStatus() {
  try {
    return execFileSync('dpkg-query', ['-W', '-f=${Status} ${Version}', 'brenwick'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  } catch { return 'not installed'; }
}

function apt(args) {
  const command = [...asRoot, 'apt-get', '-y', '-q', ...args];
  return execFileSync(command[0], command.slice(1), {
    env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' }, stdio: ['ignore', 'pipe', 'pipe'],
  }).toString();
}

// Processes whose program is the installed one, with their arguments.
function installedProcesses() {
  return fromProcesses(({ pid, exe }) => exe === '/usr/lib/brenwick/brenwick' &&
    { pid, args: readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean) });
}

before(async () => {
  if (skip) return;
  // A copy left by an interrupted run would hide a fault of this one.
  if (packageStatus().startsWith('install ok installed')) apt(['purge', 'brenwick']);
  screen = await startDisplay();
});

after(() => {
  if (skip) return;
  for (const { pid } of installedProcesses()) process.kill(pid, 'SIGKILL');
  if (packageStatus().startsWith('install ok installed')) apt(['purge', 'brenwick']);
  screen.stop();
});

test('the package installs with apt, opens login links and removes cleanly', { skip }, async () => {
  apt(['install', '--no-install-recommends', release.deb]);
  assert.equal(packageStatus(), `install ok installed ${release.version}`);
  for (const file of installedFiles) assert.ok(existsSync(file), file);
  assert.equal(readlinkSync('/usr/bin/brenwick'), '../lib/brenwick/brenwick');
  execFileSync('desktop-file-validate', ['/usr/share/applications/brenwick.desktop']);
  const depends = execFileSync('dpkg-query', ['-W', '-f=${Depends}', 'brenwick']).toString();
  for (const dependency of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libsodium23', 'libicu72', 'libglib2.0-0', 'xdg-utils']) {
    assert.ok(depends.includes(dependency), `${dependency} in ${depends}`);
  }

  // A user who never started the program: only the package's entry knows
  // the scheme.
  const home = makeHome();
  const env = { PATH: '/usr/bin:/bin', LANG: 'C.UTF-8', DISPLAY: screen.display, ...home.env };
  let opener;
  try {
    assert.equal(execFileSync('xdg-mime', ['query', 'default', 'x-scheme-handler/quillo'], { env }).toString().trim(),
      'brenwick.desktop');
    const link = 'quillo://login?memNo=7&memName=%EA%B9%80';
    opener = spawn('xdg-open', [link], { env, stdio: 'ignore', detached: true });
    const started = await waitUntil(() => installedProcesses()[0], { what: 'the installed program', timeout: 30000 });
    assert.deepEqual(started.args.slice(1), [link]);
    await findWindow(screen.display, '브렌윅', 60000);
  } finally {
    for (const { pid } of installedProcesses()) process.kill(pid, 'SIGTERM');
    await waitUntil(() => installedProcesses().length === 0, { what: 'the program to end', timeout: 20000 });
    if (opener && opener.exitCode === null) opener.kill('SIGTERM');
    home.remove();
  }

  apt(['purge', 'brenwick']);
  assert.equal(packageStatus(), 'not installed');
  for (const file of [...installedFiles, '/usr/lib/brenwick']) assert.ok(!existsSync(file), `${file} is left`);
  const cache = '/usr/share/applications/mimeinfo.cache';
  if (existsSync(cache)) assert.ok(!readFileSync(cache, 'utf8').includes('brenwick.desktop'), 'the scheme is forgotten');
});

// A proxy that records the head of every request it is sent (a CONNECT
// names the host; libcurl sends the updater's User-Agent with it) and
// answers 502: the installed program's service hosts are the real ones,
// which this machine does not reach, so the proxy is where its requests show.
async function recordingProxy() {
  const heads = [];
  const server = createServer((socket) => {
    let text = '';
    socket.setEncoding('latin1');
    socket.on('data', (chunk) => {
      text += chunk;
      if (!text.includes('\r\n\r\n')) return;
      heads.push(text.slice(0, text.indexOf('\r\n\r\n')));
      socket.end('HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
    });
    socket.on('error', () => {});
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    // The requests the updater made (its User-Agent), as their first lines.
    updaterRequests: () => heads.filter((h) => /^user-agent: brenwick-updater\//im.test(h)).map((h) => h.split('\r\n')[0]),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Starts the installed program for `home` and collects its standard output.
function startInstalled(home, proxy, args = []) {
  const child = spawn('/usr/bin/brenwick', args, {
    env: { PATH: '/usr/bin:/bin', LANG: 'C.UTF-8', DISPLAY: screen.display, https_proxy: proxy.url, ...home.env },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const out = { child, text: '' };
  child.stdout.setEncoding('utf8').on('data', (chunk) => { out.text += chunk; });
  out.exited = new Promise((resolve) => child.on('exit', resolve));
  return out;
}

async function endInstalled() {
  for (const { pid } of installedProcesses()) process.kill(pid, 'SIGTERM');
  await waitUntil(() => installedProcesses().length === 0, { what: 'the program to end', timeout: 20000 });
}

test('the installed program follows /etc/brenwick/policies.json: no update request, and --diagnose names the policy', { skip }, async () => {
  const policyFolder = '/etc/brenwick';
  const policyFile = path.join(policyFolder, 'policies.json');
  assert.ok(!existsSync(policyFile), `${policyFile} is there before the test`);
  const madeFolder = !existsSync(policyFolder);
  apt(['install', '--no-install-recommends', release.deb]);
  const proxy = await recordingProxy();
  const home = makeHome();
  try {
    // Without the file the start-up check goes out (through the proxy): what
    // the case below must not see is seen here.
    startInstalled(home, proxy);
    await waitUntil(() => proxy.updaterRequests().length > 0, { what: 'the update check without a policy', timeout: 60000 });
    await endInstalled();
    const seen = proxy.updaterRequests().length;

    mkdirSync(policyFolder, { recursive: true });
    writeFileSync(policyFile, '{"DisableUpdates": true}\n');
    const run = startInstalled(home, proxy);
    const refused = `업데이트가 정책으로 꺼져 있습니다 (DisableUpdates): ${policyFile}`;
    await waitUntil(() => run.text.includes(refused), { what: 'the refusal in the log', timeout: 60000 });
    assert.deepEqual(proxy.updaterRequests().slice(seen), []);
    await endInstalled();

    const diagnosis = startInstalled(home, proxy, ['--diagnose']);
    assert.equal(await diagnosis.exited, 0);
    assert.match(diagnosis.text, /^install\.scope: per machine$/m);
    assert.match(diagnosis.text, /^install\.installer: deb$/m);
    assert.ok(diagnosis.text.includes(`\npolicy.file.DisableUpdates: 1, in force (${policyFile})\n`), diagnosis.text);
    assert.ok(diagnosis.text.includes(`\ninstall.updates: not offered: ${refused}\n`), diagnosis.text);
  } finally {
    await endInstalled();
    rmSync(policyFile, { force: true });
    if (madeFolder && existsSync(policyFolder)) rmdirSync(policyFolder);
    await proxy.close();
    home.remove();
    apt(['purge', 'brenwick']);
  }
});
