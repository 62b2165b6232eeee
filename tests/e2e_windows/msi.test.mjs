// The Windows package for managed machines (installer/windows/brenwick.wxs,
// built by scripts/windows_msi.sh) under Wine's msiexec: a silent
// installation for the whole machine with its Start-menu entries, the
// machine's scheme entry and an uninstall entry; the program started after
// an installation with the arguments the updater passes; a newer package
// over it, an older one refused; and the removal, which keeps a user's logs.
// The packages are built here with the stand-in window shell in place of
// the WebView2 one, so that a started program can be seen (its journal).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir, buildVersion, repoRoot, waitUntil, windowsPath } from './lib/wine.mjs';
import { makeCodeSigningKeys, signedByTestPublisher } from './lib/codesign.mjs';
import {
  installedRuns, msiexec, productCodeOf, removeInstalledProducts, uninstallEntries, uninstallKey,
} from './lib/msi.mjs';

const user = execFileSync('id', ['-un']).toString().trim();
const driveC = path.join(process.env.WINEPREFIX, 'drive_c');
const installDir = path.join(driveC, 'Program Files', 'Brenwick');
const programFiles = ['WebView2Loader.dll', 'brenwick-shell-webview2.dll', 'brenwick-updater.dll', 'brenwick.exe', 'brenwick.ico'];
// Windows puts a machine's Start-menu entries into the common Start menu;
// Wine's msiexec keeps ProgramMenuFolder at the user's even for ALLUSERS=1.
const startMenus = [
  path.join(driveC, 'ProgramData', 'Microsoft', 'Windows', 'Start Menu', 'Programs'),
  path.join(driveC, 'users', user, 'AppData', 'Roaming', 'Microsoft', 'Windows', 'Start Menu', 'Programs'),
];
const entryNames = ['브렌윅.lnk', '브렌윅 진단 보고서.lnk', '브렌윅 로그 폴더.lnk'];
const logsFolder = path.join(driveC, 'users', user, 'AppData', 'Local', 'net.velmora.brenwick', 'logs');

const work = mkdtempSync(path.join(tmpdir(), 'brenwick-msi-'));
const version = buildVersion();
const [major, minor, patch] = version.split('.').map(Number);
const newer = `${major}.${minor}.${patch + 1}`;

const codesign = makeCodeSigningKeys(work);


// A build folder laid out like the Windows build's, for `packageVersion`
// and an installer kind, with the stand-in shell in place of the WebView2
// one; `icon` tells one package's files from another's. (The program is the
// test build's, whatever kind the folder names: the package's own behaviour
// is what is tested here.)
function buildFolder(packageVersion, icon, kind = 'msi') {
  const build = mkdtempSync(path.join(work, 'build-'));
  for (const file of ['brenwick.exe', 'brenwick-updater.dll', 'WebView2Loader.dll']) {
    copyFileSync(path.join(buildDir, file), path.join(build, file));
  }
  copyFileSync(path.join(buildDir, 'tools/fake_shell/bin/brenwick-shell-webview2.dll'), path.join(build, 'brenwick-shell-webview2.dll'));
  mkdirSync(path.join(build, 'host/generated'), { recursive: true });
  writeFileSync(path.join(build, 'host/generated/brenwick.ico'), icon);
  writeFileSync(path.join(build, 'CMakeCache.txt'),
    `BRENWICK_VERSION:STRING=${packageVersion}\nBRENWICK_INSTALLER_KIND:STRING=${kind}\n`);
  return build;
}

function makePackage(build, out) {
  return execFileSync('bash', [path.join(repoRoot, 'scripts/windows_msi.sh'), build, out], {
    env: { ...process.env, BRENWICK_CODESIGN_CERT: codesign.cert, BRENWICK_CODESIGN_KEY: codesign.key },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
}

// A package as the release command makes it (signing included).
function buildPackage(packageVersion, icon) {
  const out = mkdtempSync(path.join(work, 'out-'));
  makePackage(buildFolder(packageVersion, icon), out);
  return path.join(out, `Brenwick_${packageVersion}_x64.msi`);
}

// Runs one command line as Windows hands it to a program, through a batch
// file: Wine would quote arguments given one by one, and msiexec reads its
// properties (LAUNCHAPPARGS="…") from the command line as it was written.
function runCommandLine(line, env = {}) {
  const batch = path.join(work, `command-${Date.now()}.cmd`);
  writeFileSync(batch, `@${line}\r\n@exit /b %ERRORLEVEL%\r\n`);
  return new Promise((resolve) => {
    const child = spawn('wine', ['cmd', '/c', windowsPath(batch)], { env: { ...process.env, ...env }, stdio: 'ignore' });
    child.on('close', (code) => resolve(code));
  });
}

function machineValue(key, name) {
  try {
    const text = execFileSync('wine', ['reg', 'query', `HKEY_LOCAL_MACHINE\\${key}`, ...(name ? ['/v', name] : ['/ve'])]).toString();
    return text.match(/^\s+.*?\s+REG_\w+\s*(.*)$/m)?.[1] ?? null;
  } catch {
    return null;
  }
}

function startMenuEntries() {
  return startMenus.flatMap((folder) => entryNames.filter((name) => existsSync(path.join(folder, name))).map((name) => path.join(folder, name)));
}

// A product an earlier attempt of this file left installed goes first: the
// older package would be refused over it.
before(removeInstalledProducts);

after(() => rmSync(work, { recursive: true, force: true }));

test('a package is made only from a build whose program updates itself with packages', () => {
  // Another kind's program would fetch the per-user installer as its update, or none.
  for (const kind of ['nsis', '', 'deb']) {
    const out = mkdtempSync(path.join(work, 'refused-'));
    assert.throws(() => makePackage(buildFolder(version, 'icon', kind), out),
      (error) => error.stderr.toString().includes('BRENWICK_INSTALLER_KIND=msi'), `kind "${kind}"`);
    assert.deepEqual(readdirSync(out), [], `kind "${kind}"`);
  }
});

test('the per-user installer is not made from a build whose program updates itself with packages', () => {
  // Its updates would ask msiexec to replace a per-user installation.
  const out = mkdtempSync(path.join(work, 'refused-'));
  assert.throws(() => execFileSync('bash', [path.join(repoRoot, 'scripts/windows_installer.sh'), buildFolder(version, 'icon', 'msi'), out],
    { stdio: ['ignore', 'pipe', 'pipe'] }),
  (error) => error.stderr.toString().includes('BRENWICK_INSTALLER_KIND=nsis'));
  assert.deepEqual(readdirSync(out), []);
});

const oldIcon = 'the first package';
const newIcon = 'the newer package';
let first;
let second;

test('the package installs for the machine with its Start-menu entries, the scheme and an uninstall entry', async () => {
  first = buildPackage(version, oldIcon);
  second = buildPackage(newer, newIcon);
  assert.equal(await msiexec(['/i', windowsPath(first), '/qn']), 0);
  assert.deepEqual(readdirSync(installDir).sort(), programFiles);

  const entries = startMenuEntries();
  assert.deepEqual(entries.map((entry) => path.basename(entry)).sort(), [...entryNames].sort());
  const diagnosis = entries.find((entry) => entry.endsWith('진단 보고서.lnk'));
  assert.ok(readFileSync(diagnosis).toString('utf16le').includes('--diagnose --open'));

  // A link opens for every user, before anyone has started the program.
  const program = 'C:\\Program Files\\Brenwick\\brenwick.exe';
  assert.equal(machineValue('Software\\Classes\\quillo', 'URL Protocol'), '');
  assert.equal(machineValue('Software\\Classes\\quillo\\shell\\open\\command', null), `"${program}" "%1"`);

  const [entry, ...others] = uninstallEntries();
  assert.equal(others.length, 0);
  assert.match(entry, new RegExp(`"DisplayVersion"="${version.replaceAll('.', '\\.')}"`));
  assert.match(entry, /"Publisher"="Velmora"/);
  // Windows Installer's own entry, named by the product code.
  const productCode = productCodeOf(entry);
  assert.equal(machineValue(`${uninstallKey}\\${productCode}`, 'UninstallString'), `MsiExec.exe /X${productCode}`);

  const answer = execFileSync('wine', [program, '--version']).toString();
  assert.ok(answer.includes(version), answer);

  // The package and every file of ours carry the publisher's signature; the
  // WebView2 loader keeps Microsoft's own.
  for (const file of [first, ...['brenwick.exe', 'brenwick-updater.dll', 'brenwick-shell-webview2.dll'].map((f) => path.join(installDir, f))]) {
    assert.ok(signedByTestPublisher(codesign, file), `${path.basename(file)} is signed`);
  }
  assert.ok(!signedByTestPublisher(codesign, path.join(installDir, 'WebView2Loader.dll')));
});

test('a newer package with AUTOLAUNCHAPP starts the program after the installation with LAUNCHAPPARGS', async () => {
  const journal = path.join(work, 'journal.jsonl');
  const quit = path.join(work, 'quit');
  const env = { BRENWICK_FAKE_SHELL_JOURNAL: windowsPath(journal), BRENWICK_FAKE_SHELL_QUIT: windowsPath(quit) };
  // As the updater starts it: the newer package over the installed one.
  const line = `msiexec /i "${windowsPath(second)}" /qn AUTOLAUNCHAPP=True LAUNCHAPPARGS="quillo://login?memNo=7"`;
  assert.equal(await runCommandLine(line, env), 0);
  const events = () => (existsSync(journal) ? readFileSync(journal, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []);
  const delivered = await waitUntil(() => events().find((e) => e.event === 'script'), { what: 'the login link delivered', timeout: 60000 });
  assert.equal(delivered.script, "window.handleDeepLink('memNo=7');");
  writeFileSync(quit, '');
  await waitUntil(() => !installedRuns(), { what: 'the started program to end', timeout: 30000 });
});

test('a newer package replaced the older one: one entry and only the new files', () => {
  assert.equal(readFileSync(path.join(installDir, 'brenwick.ico'), 'utf8'), newIcon);
  assert.deepEqual(readdirSync(installDir).sort(), programFiles);
  const [entry, ...others] = uninstallEntries();
  assert.equal(others.length, 0);
  assert.match(entry, new RegExp(`"DisplayVersion"="${newer.replaceAll('.', '\\.')}"`));
});

test('an older package is refused and the installed one stays', async () => {
  // 1603, the installation failed (its launch condition), which reaches us
  // as Wine's exit status: its low byte.
  assert.equal(await msiexec(['/i', windowsPath(first), '/qn']), 1603 % 256);
  // Wine's msiexec writes its log in the ANSI code page, which here cannot
  // hold Korean: the message the user sees is read from the package.
  const conditions = execFileSync('msiinfo', ['export', first, 'LaunchCondition'], { env: { ...process.env, LANG: 'C.UTF-8' } }).toString();
  assert.match(conditions, /NOT WIX_DOWNGRADE_DETECTED\t이 컴퓨터에는 더 새로운 버전의 브렌윅이 설치되어 있습니다/);
  assert.equal(readFileSync(path.join(installDir, 'brenwick.ico'), 'utf8'), newIcon);
  assert.equal(uninstallEntries().length, 1);
});

test('without AUTOLAUNCHAPP=True nothing is started', async () => {
  const journal = path.join(work, 'not-started.jsonl');
  const env = { BRENWICK_FAKE_SHELL_JOURNAL: windowsPath(journal) };
  for (const value of ['', 'False', 'true']) {
    assert.equal(await msiexec(['/x', windowsPath(second), '/qn'], env), 0);
    assert.equal(await msiexec(['/i', windowsPath(second), '/qn', ...(value ? [`AUTOLAUNCHAPP=${value}`] : [])], env), 0, value);
  }
  assert.ok(!existsSync(journal));
  assert.ok(!installedRuns());
});

test('removing the package takes the files and machine entries and keeps the user\'s logs', async () => {
  mkdirSync(logsFolder, { recursive: true });
  writeFileSync(path.join(logsFolder, 'brenwick.log'), 'a user\'s log\n');
  assert.equal(await msiexec(['/x', windowsPath(second), '/qn']), 0);
  assert.ok(!existsSync(installDir));
  assert.deepEqual(startMenuEntries(), []);
  assert.equal(machineValue('Software\\Classes\\quillo', 'URL Protocol'), null);
  assert.equal(uninstallEntries().length, 0);
  assert.equal(readFileSync(path.join(logsFolder, 'brenwick.log'), 'utf8'), 'a user\'s log\n');
});
