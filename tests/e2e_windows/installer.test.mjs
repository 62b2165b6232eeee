// The Windows installer (installer/windows/brenwick.nsi) under Wine: a
// silent per-user installation with its shortcuts and uninstall entry, an
// update over the installed copy that starts the program again with the
// given arguments, and the uninstaller. The installer is built here with
// the stand-in window shell in place of the WebView2 one, so that the
// restarted program can be seen (its journal).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir, buildVersion, registryValue, repoRoot, waitUntil, windowsPath } from './lib/wine.mjs';

const user = execFileSync('id', ['-un']).toString().trim();
const profile = path.join(process.env.WINEPREFIX, 'drive_c', 'users', user);
const installDir = path.join(profile, 'AppData', 'Local', 'Programs', 'Brenwick');
const startMenuLink = path.join(profile, 'AppData', 'Roaming', 'Microsoft', 'Windows', 'Start Menu', 'Programs', '브렌윅.lnk');
const desktopLink = path.join(profile, 'Desktop', '브렌윅.lnk');
const uninstallKey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\net.velmora.brenwick';
const programFiles = ['brenwick.exe', 'brenwick-updater.dll', 'brenwick-shell-webview2.dll', 'WebView2Loader.dll', 'brenwick.ico', 'uninstall.exe'];

const work = mkdtempSync(path.join(tmpdir(), 'brenwick-installer-'));
const version = buildVersion();
const setup = path.join(work, `Brenwick_${version}_x64-setup.exe`);

function buildInstaller() {
  const staging = mkdtempSync(path.join(work, 'files-'));
  for (const file of ['brenwick.exe', 'brenwick-updater.dll', 'WebView2Loader.dll']) {
    copyFileSync(path.join(buildDir, file), path.join(staging, file));
  }
  copyFileSync(path.join(buildDir, 'tools/fake_shell/bin/brenwick-shell-webview2.dll'), path.join(staging, 'brenwick-shell-webview2.dll'));
  copyFileSync(path.join(buildDir, 'host/generated/brenwick.ico'), path.join(staging, 'brenwick.ico'));
  execFileSync('makensis', ['-V2', '-INPUTCHARSET', 'UTF8', `-DVERSION=${version}`, `-DFILES=${staging}`, `-DOUTFILE=${setup}`,
    path.join(repoRoot, 'installer/windows/brenwick.nsi')]);
}

// Whether the installed program runs (Wine shows its Windows path).
function installedProgramRuns() {
  try {
    execFileSync('pgrep', ['-f', 'Programs.Brenwick.brenwick\\.exe'], { stdio: 'ignore' });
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
  assert.ok(existsSync(startMenuLink), 'Start-menu shortcut');
  assert.ok(existsSync(desktopLink), 'desktop shortcut');
  const entry = exportedKey(uninstallKey);
  assert.ok(entry, 'uninstall entry');
  assert.match(entry, /"DisplayName"="브렌윅"/);
  assert.match(entry, /"DisplayVersion"="1\.0\.1"/);
  assert.match(entry, /"UninstallString"="\\"C:\\\\users\\\\.*\\\\Brenwick\\\\uninstall\.exe\\""/);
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
  assert.deepEqual(readFileSync(updater), readFileSync(path.join(buildDir, 'brenwick-updater.dll')));

  const events = () => (existsSync(journal) ? readFileSync(journal, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []);
  const delivered = await waitUntil(() => events().find((e) => e.event === 'script'), { what: 'the login link delivered', timeout: 60000 });
  assert.equal(delivered.script, "window.handleDeepLink('memNo=7');");
  assert.deepEqual(registryValue('Software\\Classes\\quillo\\shell\\open\\command', null)?.type, 'REG_SZ');
  writeFileSync(quit, '');
  await waitUntil(() => !installedProgramRuns(), { what: 'the started program to end', timeout: 30000 });
});

test('the uninstaller removes the files, shortcuts, uninstall entry and scheme entries', async () => {
  assert.ok(registryValue('Software\\Classes\\quillo', 'URL Protocol'), 'scheme entries written by the program');
  assert.equal(await run(path.join(installDir, 'uninstall.exe'), ['/S']), 0);
  // The uninstaller runs from a copy of itself and ends a moment later.
  await waitUntil(() => !existsSync(installDir), { what: 'the installation folder to go', timeout: 30000 });
  assert.ok(!existsSync(startMenuLink));
  assert.ok(!existsSync(desktopLink));
  assert.equal(exportedKey(uninstallKey), null);
  assert.equal(registryValue('Software\\Classes\\quillo', 'URL Protocol'), null);
});
