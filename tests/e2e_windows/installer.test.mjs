// The Windows installer (installer/windows/brenwick.nsi) under Wine: a
// silent per-user installation with its shortcuts and uninstall entry, an
// update over the installed copy that starts the program again with the
// given arguments, and the uninstaller. The installer is built here with
// the stand-in window shell in place of the WebView2 one, so that the
// restarted program can be seen (its journal).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir, buildVersion, registryValue, repoRoot, waitUntil, windowsPath } from './lib/wine.mjs';
import { makeCodeSigningKeys, signedByTestPublisher } from './lib/codesign.mjs';

const user = execFileSync('id', ['-un']).toString().trim();
const profile = path.join(process.env.WINEPREFIX, 'drive_c', 'users', user);
const installDir = path.join(profile, 'AppData', 'Local', 'Programs', 'Brenwick');
const startMenuLink = path.join(profile, 'AppData', 'Roaming', 'Microsoft', 'Windows', 'Start Menu', 'Programs', '브렌윅.lnk');
const desktopLink = path.join(profile, 'Desktop', '브렌윅.lnk');
const startMenu = path.dirname(startMenuLink);
const logsLink = path.join(startMenu, '브렌윅 로그 폴더.lnk');
const diagnosisLink = path.join(startMenu, '브렌윅 진단 보고서.lnk');
const logsFolder = path.join(profile, 'AppData', 'Local', 'net.velmora.brenwick', 'logs');
const uninstallKey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\net.velmora.brenwick';
const programFiles = ['brenwick.exe', 'brenwick-updater.dll', 'brenwick-shell-webview2.dll', 'WebView2Loader.dll', 'brenwick.ico', 'uninstall.exe'];

const work = mkdtempSync(path.join(tmpdir(), 'brenwick-installer-'));
// The updater module as the installer ships it (signed), once installed.
let shippedUpdater;
const version = buildVersion();
const setup = path.join(work, `Brenwick_${version}_x64-setup.exe`);

const codesign = makeCodeSigningKeys(work);


// The installer as the release command makes it (scripts/windows_installer.sh,
// signing included), from a build folder laid out like the Windows build's
// with the stand-in shell in place of the WebView2 one.
function buildInstaller() {
  const build = mkdtempSync(path.join(work, 'build-'));
  for (const file of ['brenwick.exe', 'brenwick-updater.dll', 'WebView2Loader.dll']) {
    copyFileSync(path.join(buildDir, file), path.join(build, file));
  }
  copyFileSync(path.join(buildDir, 'tools/fake_shell/bin/brenwick-shell-webview2.dll'), path.join(build, 'brenwick-shell-webview2.dll'));
  mkdirSync(path.join(build, 'host/generated'), { recursive: true });
  copyFileSync(path.join(buildDir, 'host/generated/brenwick.ico'), path.join(build, 'host/generated/brenwick.ico'));
  writeFileSync(path.join(build, 'CMakeCache.txt'), `BRENWICK_VERSION:STRING=${version}\n`);
  execFileSync('bash', [path.join(repoRoot, 'scripts/windows_installer.sh'), build, work], {
    env: { ...process.env, BRENWICK_CODESIGN_CERT: codesign.cert, BRENWICK_CODESIGN_KEY: codesign.key },
    stdio: 'ignore',
  });
}

// Whether the installed program runs (Wine shows its Windows path, or, for
// a copy the program started itself, the name it was started by).
function installedProgramRuns() {
  try {
    // Not an ended one that no parent has collected yet (state Z).
    execFileSync('pgrep', ['-r', 'RSD', '-f', '(Programs.Brenwick.brenwick\\.exe|^brenwick( |$))'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

function run(program, args, env = {}) {
  return new Promise((resolve) => {
    const child = spawn('wine', [program, ...args], { env: { ...process.env, ...env }, stdio: 'ignore' });
    child.on('close', (code) => resolve(code));
  });
}

// The values of a registry key as `reg export` writes them (UTF-16), which,
// unlike `reg query`, keeps Korean text whatever the code page.
function exportedKey(key) {
  const file = path.join(work, `export-${Date.now()}.reg`);
  try {
    execFileSync('wine', ['reg', 'export', `HKEY_CURRENT_USER\\${key}`, windowsPath(file), '/y'], { stdio: 'ignore' });
  } catch {
    return null;
  }
  return readFileSync(file).toString('utf16le');
}

test('the installer builds and installs silently with shortcuts and an uninstall entry', async () => {
  buildInstaller();
  assert.equal(await run(setup, ['/S']), 0);
  for (const file of programFiles) assert.ok(existsSync(path.join(installDir, file)), file);
  shippedUpdater = readFileSync(path.join(installDir, 'brenwick-updater.dll'));
  assert.ok(existsSync(startMenuLink), 'Start-menu shortcut');
  assert.ok(existsSync(desktopLink), 'desktop shortcut');
  // For support: the log folder, there before the first run, and the
  // diagnostic report (the shortcut's arguments are kept as UTF-16).
  assert.ok(existsSync(logsLink), 'log folder shortcut');
  assert.ok(existsSync(logsFolder), 'log folder');
  assert.ok(existsSync(diagnosisLink), 'diagnostic report shortcut');
  assert.ok(readFileSync(diagnosisLink).toString('utf16le').includes('--diagnose --open'));
  const entry = exportedKey(uninstallKey);
  assert.ok(entry, 'uninstall entry');
  assert.match(entry, /"DisplayName"="브렌윅"/);
  assert.match(entry, /"DisplayVersion"="1\.0\.1"/);
  assert.match(entry, /"UninstallString"="\\"C:\\\\users\\\\.*\\\\Brenwick\\\\uninstall\.exe\\""/);

  // Every file of ours carries the publisher's signature; the WebView2
  // loader keeps Microsoft's own.
  for (const file of [setup, ...['brenwick.exe', 'brenwick-updater.dll', 'brenwick-shell-webview2.dll', 'uninstall.exe'].map((f) => path.join(installDir, f))]) {
    assert.ok(signedByTestPublisher(codesign, file), `${path.basename(file)} is signed`);
  }
  assert.ok(!signedByTestPublisher(codesign, path.join(installDir, 'WebView2Loader.dll')));
});

test('a folder outside the user\'s profile is refused, whatever the switches', async () => {
  // Other accounts may change a folder such as C:\Brenwick, and so the program the user runs.
  for (const folder of ['C:\\Brenwick', 'C:\\users\\Public\\Brenwick', `C:\\users\\${user}x\\Brenwick`]) {
    assert.equal(await run(setup, ['/S', `/D=${folder}`]), 2, folder);
    assert.ok(!existsSync(path.join(process.env.WINEPREFIX, 'drive_c', ...folder.slice(3).split('\\'), 'brenwick.exe')), folder);
  }
});

test('an update over the installed copy replaces the program and starts it with the given arguments', async () => {
  const updater = path.join(installDir, 'brenwick-updater.dll');
  writeFileSync(updater, 'not the updater');
  const journal = path.join(work, 'journal.jsonl');
  const quit = path.join(work, 'quit');
  const env = { BRENWICK_FAKE_SHELL_JOURNAL: windowsPath(journal), BRENWICK_FAKE_SHELL_QUIT: windowsPath(quit) };
  // Wine builds the command line from these as Windows would quote them;
  // the installer hands what follows "/ARGS" to the program as it stands.
  assert.equal(await run(setup, ['/S', '/R', '/UPDATE', '/ARGS', 'quillo://login?memNo=7'], env), 0);
  // Compared as a whole: a failed comparison of two modules must not print them.
  assert.ok(readFileSync(updater).equals(shippedUpdater), 'the updater module replaced');

  const events = () => (existsSync(journal) ? readFileSync(journal, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []);
  const delivered = await waitUntil(() => events().find((e) => e.event === 'script'), { what: 'the login link delivered', timeout: 60000 });
  assert.equal(delivered.script, "window.handleDeepLink('memNo=7');");
  assert.deepEqual(registryValue('Software\\Classes\\quillo\\shell\\open\\command', null)?.type, 'REG_SZ');
  writeFileSync(quit, '');
  await waitUntil(() => !installedProgramRuns(), { what: 'the started program to end', timeout: 30000 });
});

test('an update closes the running instance first and waits for its process to end', async () => {
  const journal = path.join(work, 'running.jsonl');
  const env = { BRENWICK_FAKE_SHELL_JOURNAL: windowsPath(journal), BRENWICK_FAKE_SHELL_QUIT: windowsPath(path.join(work, 'never')) };
  const running = spawn('wine', [path.join(installDir, 'brenwick.exe')], { env: { ...process.env, ...env }, stdio: 'ignore' });
  const ended = new Promise((resolve) => running.on('close', resolve));
  await waitUntil(() => existsSync(journal) && installedProgramRuns(), { what: 'the installed program to run', timeout: 60000 });
  const updater = path.join(installDir, 'brenwick-updater.dll');
  writeFileSync(updater, 'not the updater');
  // The stand-in shell's windows do not close on request: the installer
  // waits for the process and then ends it, and only then writes.
  assert.equal(await run(setup, ['/S', '/UPDATE']), 0);
  await ended;
  assert.ok(!installedProgramRuns());
  assert.ok(readFileSync(updater).equals(shippedUpdater), 'the updater module replaced');
});

// Starts the installed program with the stand-in shell; resolves once its
// window shell is up, then asks it to quit.
async function installedProgramStarts(tag) {
  const journal = path.join(work, `${tag}.jsonl`);
  const quit = path.join(work, `${tag}-quit`);
  const env = { BRENWICK_FAKE_SHELL_JOURNAL: windowsPath(journal), BRENWICK_FAKE_SHELL_QUIT: windowsPath(quit) };
  const child = spawn('wine', [path.join(installDir, 'brenwick.exe')], { env: { ...process.env, ...env }, stdio: 'ignore' });
  const ended = new Promise((resolve) => child.on('close', resolve));
  try {
    await waitUntil(() => existsSync(journal) && readFileSync(journal, 'utf8').length > 0, { what: 'the installed program to start', timeout: 60000 });
    return true;
  } finally {
    writeFileSync(quit, '');
    await ended;
    await waitUntil(() => !installedProgramRuns(), { what: 'the program to end', timeout: 30000 });
  }
}

test('an update over a file another program holds open is undone, and the old installation still starts', async () => {
  const icon = path.join(installDir, 'brenwick.ico');
  writeFileSync(icon, 'the old icon');
  const gate = path.join(work, 'release-the-dll');
  const held = path.join(work, 'held.jsonl');
  const holder = path.join(work, 'holder.exe');
  copyFileSync(path.join(buildDir, 'tools/recorder/bin/powershell.exe'), holder);
  const holding = spawn('wine', [holder], {
    env: { ...process.env, BRENWICK_RECORDER_HOLD: windowsPath(path.join(installDir, 'brenwick-updater.dll')),
      BRENWICK_RECORDER_WAIT_FOR: windowsPath(gate), BRENWICK_RECORDER_LOG: windowsPath(held) },
    stdio: 'ignore',
  });
  const released = new Promise((resolve) => holding.on('close', resolve));
  try {
    await waitUntil(() => existsSync(held), { what: 'the helper to hold the updater module' });
    // The program file was swapped before the held module: it is put back too.
    assert.equal(await run(setup, ['/S', '/UPDATE']), 5);
    assert.equal(readFileSync(icon, 'utf8'), 'the old icon');
    assert.ok(!existsSync(path.join(installDir, '.update')));
  } finally {
    writeFileSync(gate, '');
    await released;
  }
  assert.ok(await installedProgramStarts('after-undo'));
});

test('an update stopped half-way is finished at the next start, the program file included', async () => {
  // As the installer leaves the folder when the machine goes off in the
  // middle of its swap: the new files written, the state recorded, the
  // program and the icon not yet swapped.
  const update = path.join(installDir, '.update');
  mkdirSync(path.join(update, 'new'), { recursive: true });
  mkdirSync(path.join(update, 'old'), { recursive: true });
  copyFileSync(path.join(installDir, 'brenwick.exe'), path.join(update, 'new', 'brenwick.exe'));
  writeFileSync(path.join(update, 'new', 'brenwick.ico'), 'the new icon');
  writeFileSync(path.join(update, 'state'), 'swap');
  assert.ok(await installedProgramStarts('after-interruption'));
  assert.equal(readFileSync(path.join(installDir, 'brenwick.ico'), 'utf8'), 'the new icon');
  assert.ok(!existsSync(update));
});

test('the uninstaller removes the files, shortcuts, uninstall entry and scheme entries', async () => {
  assert.ok(registryValue('Software\\Classes\\quillo', 'URL Protocol'), 'scheme entries written by the program');
  assert.equal(await run(path.join(installDir, 'uninstall.exe'), ['/S']), 0);
  // The uninstaller runs from a copy of itself and ends a moment later.
  await waitUntil(() => !existsSync(installDir), { what: 'the installation folder to go', timeout: 30000 });
  assert.ok(!existsSync(startMenuLink));
  assert.ok(!existsSync(logsLink));
  assert.ok(!existsSync(diagnosisLink));
  assert.ok(!existsSync(desktopLink));
  assert.equal(exportedKey(uninstallKey), null);
  assert.equal(registryValue('Software\\Classes\\quillo', 'URL Protocol'), null);
});
