// An update of the program that came in the package for managed machines,
// end to end under Wine: a Windows test release made by scripts/release.sh
// (the NSIS installer and the package, Authenticode- and minisign-signed,
// listed in its manifest), served by the service stand-in; the program of
// the package's kind checks the manifest, downloads the package, checks its
// signature and starts msiexec from System32 with the package's switches
// (recorded by a stand-in for msiexec), and with Wine's own msiexec the
// newer package replaces the installed one and starts the program again
// with the arguments it was given (AUTOLAUNCHAPP).
//
// The program of the package's kind is built apart (BRENWICK_MSI_BUILD_DIR,
// default BUILD_DIR + "-msi-kind": the windows preset with
// BRENWICK_INSTALLER_KIND=msi and BRENWICK_ALLOWS_TEST_OVERRIDES=ON, so that
// the environment names the test release's key, and with BUILD_DIR's build
// id, whose modules it loads); the packages carry it with the stand-in
// window shell, whose requests ask the updater facility as the page would.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir, buildVersion, install, launch, repoRoot, waitUntil, windowsPath } from './lib/wine.mjs';
import { makeCodeSigningKeys, signedByTestPublisher } from './lib/codesign.mjs';
import { installedRuns, msiexec, removeInstalledProducts, uninstallEntries } from './lib/msi.mjs';
import { startService } from './lib/service.mjs';

const msiBuildDir = path.resolve(repoRoot, process.env.BRENWICK_MSI_BUILD_DIR || `${buildDir}-msi-kind`);
const driveC = path.join(process.env.WINEPREFIX, 'drive_c');
const installDir = path.join(driveC, 'Program Files', 'Brenwick');
const user = execFileSync('id', ['-un']).toString().trim();
const logFile = path.join(driveC, 'users', user, 'AppData', 'Local', 'net.velmora.brenwick', 'logs', 'brenwick.log');

const work = mkdtempSync(path.join(tmpdir(), 'brenwick-msi-update-'));
const version = buildVersion();
const [major, minor, patch] = version.split('.').map(Number);
const newer = `${major}.${minor}.${patch + 1}`;
const codesign = makeCodeSigningKeys(work);
const releaseDir = path.join(work, 'release');
const packageName = `Brenwick_${newer}_x64.msi`;
// The arguments the program was started with, which the update hands on:
// one with a space and Korean text, which msiexec must keep whole.
const programArgs = ['quillo://login?memNo=7', '학급 자료'];
// LAUNCHAPPARGS as msiexec reads it: a value with a space in doubled quotes.
const launchAppArgs = 'quillo://login?memNo=7 ""학급 자료""';
// Wine's msiexec, unlike Windows', drops the doubled quotes inside a
// property's value, and the program would get "학급" and "자료" apart: the
// start through it is given arguments without a space.
const wineArgs = ['quillo://login?memNo=7', '학급'];
let pubkey;
let service;

// A build folder laid out like a Windows build of `kind`, for
// `packageVersion`, with the stand-in shell in place of the WebView2 one;
// `icon` (a text) tells one package's files from another's, or the
// build's own icon is taken.
function buildFolder(kind, packageVersion, icon) {
  const build = mkdtempSync(path.join(work, `build-${kind}-`));
  const program = kind === 'msi' ? path.join(msiBuildDir, 'brenwick.exe') : path.join(buildDir, 'brenwick.exe');
  copyFileSync(program, path.join(build, 'brenwick.exe'));
  for (const file of ['brenwick-updater.dll', 'WebView2Loader.dll']) copyFileSync(path.join(buildDir, file), path.join(build, file));
  copyFileSync(path.join(buildDir, 'tools/fake_shell/bin/brenwick-shell-webview2.dll'), path.join(build, 'brenwick-shell-webview2.dll'));
  mkdirSync(path.join(build, 'host/generated'), { recursive: true });
  // NSIS reads the icon; the package only carries it.
  if (icon) writeFileSync(path.join(build, 'host/generated/brenwick.ico'), icon);
  else copyFileSync(path.join(buildDir, 'host/generated/brenwick.ico'), path.join(build, 'host/generated/brenwick.ico'));
  writeFileSync(path.join(build, 'CMakeCache.txt'), `BRENWICK_VERSION:STRING=${packageVersion}\n`
    + `BRENWICK_INSTALLER_KIND:STRING=${kind}\nBRENWICK_UPDATE_PUBKEY:STRING=${pubkey}\n`);
  return build;
}

// The status the program ended with, once it has: its process, not its
// output, since msiexec and what it starts may hold that open.
const programEnds = (run) => waitUntil(() => (run.child.exitCode === null ? undefined : { code: run.child.exitCode }),
  { what: 'the program to end after starting the package', timeout: 90000 }).then(({ code }) => code);

const codesignEnv = { BRENWICK_CODESIGN_CERT: codesign.cert, BRENWICK_CODESIGN_KEY: codesign.key };

// The release's manifest stays where the stand-in serves it while a check
// should find the update, and goes once the program has checked: a program
// the update started finds none and starts no second one.
const manifestFile = path.join(releaseDir, 'update.json');
let manifestText;
const offerUpdate = () => writeFileSync(manifestFile, manifestText);
const withdrawUpdate = () => rmSync(manifestFile, { force: true });

before(async () => {
  execFileSync('minisign', ['-G', '-W', '-f', '-p', path.join(work, 'release.pub'), '-s', path.join(work, 'release.key')], { stdio: 'ignore' });
  pubkey = readFileSync(path.join(work, 'release.pub')).toString('base64');
  execFileSync('bash', [path.join(repoRoot, 'scripts/release.sh'), newer, '--test-release', '--platforms', 'windows',
    '--base-url', 'https://localhost:47802/releases', '--out', releaseDir,
    '--windows-builds', `${buildFolder('nsis', newer)},${buildFolder('msi', newer, 'the newer package')}`], {
    env: { ...process.env, ...codesignEnv, BRENWICK_SIGNING_KEY_FILE: path.join(work, 'release.key') },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  manifestText = readFileSync(manifestFile, 'utf8');
  await removeInstalledProducts();
  service = await startService(['--release-dir', releaseDir]);
});

after(async () => {
  if (service) await service.stop();
  await removeInstalledProducts();
  rmSync(work, { recursive: true, force: true });
});

test('the Windows release carries the signed package under the package\'s platform key beside the installer', () => {
  const manifest = JSON.parse(manifestText);
  assert.equal(manifest.version, newer);
  const installer = `Brenwick_${newer}_x64-setup.exe`;
  const keys = { 'windows-x86_64-msi': packageName, 'windows-x86_64-nsis': installer, 'windows-x86_64': installer };
  assert.deepEqual(Object.keys(manifest.platforms).sort(), Object.keys(keys).sort());
  for (const [key, file] of Object.entries(keys)) {
    assert.equal(manifest.platforms[key].url, `https://localhost:47802/releases/${file}`, key);
    const signature = Buffer.from(manifest.platforms[key].signature, 'base64').toString('utf8').split('\n');
    assert.equal(signature[2], `trusted comment: brenwick ${newer} ${file}`, key);
    execFileSync('minisign', ['-V', '-q', '-p', path.join(work, 'release.pub'), '-m', path.join(releaseDir, file), '-x', path.join(releaseDir, `${file}.minisig`)]);
    assert.ok(signedByTestPublisher(codesign, path.join(releaseDir, file)), `${file} carries the publisher's signature`);
  }
  // The package's program is the one of its own kind, signed inside it.
  const extracted = mkdtempSync(path.join(work, 'extracted-'));
  execFileSync('msiextract', ['-C', extracted, path.join(releaseDir, packageName)], { stdio: 'ignore' });
  const [program] = readdirSync(extracted, { recursive: true }).filter((f) => f.endsWith('brenwick.exe'));
  assert.ok(program, 'the package holds the program');
  assert.ok(signedByTestPublisher(codesign, path.join(extracted, program)));
});

test('the package\'s program downloads the package and starts msiexec from System32 with the package\'s switches', async () => {
  offerUpdate();
  const installed = install();
  copyFileSync(path.join(msiBuildDir, 'brenwick.exe'), installed.program);
  // msiexec is taken from %SystemRoot%\System32, which Wine sets for every
  // program it starts: the prefix's own msiexec gives way to the recording
  // stand-in for this start (loaded as the native program it is, ahead of
  // Wine's builtin one), and comes back after it.
  const systemMsiexec = path.join(driveC, 'windows', 'system32', 'msiexec.exe');
  const kept = path.join(work, 'msiexec.exe');
  copyFileSync(systemMsiexec, kept);
  copyFileSync(path.join(buildDir, 'tools/recorder/bin/powershell.exe'), systemMsiexec);
  const recorded = path.join(installed.root, 'msiexec.jsonl');
  const run = launch(installed, {
    args: programArgs,
    env: {
      BRENWICK_UPDATE_PUBKEY: pubkey, BRENWICK_RECORDER_LOG: windowsPath(recorded),
      WINEDLLOVERRIDES: `${process.env.WINEDLLOVERRIDES ?? ''};msiexec.exe=n`,
    },
    requests: [{ updater: 'check' }, { updater: 'download_and_install' }],
  });
  try {
    const checked = await run.waitForEvent((e) => e.event === 'answer' && e.updater === 'check', 'the update check', 60000);
    assert.equal(checked.value?.version, newer, JSON.stringify(checked));
    assert.equal(await programEnds(run), 0, run.describe());
  } finally {
    await run.quit();
    withdrawUpdate();
    copyFileSync(kept, systemMsiexec);
  }
  assert.ok(service.lines.includes('content GET /api/apps/tolvik/launcher/update.json 200'), service.lines.join('\n'));
  assert.ok(service.lines.includes(`content GET /releases/${packageName} 200`), service.lines.join('\n'));

  const starts = readFileSync(recorded, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
  assert.equal(starts.length, 1);
  const [{ command_line: line, args }] = starts;
  const pkg = args[1];
  const escapedVersion = newer.replaceAll('.', '\\.');
  assert.match(pkg, new RegExp(`\\\\브렌윅-${escapedVersion}-updater-[A-Za-z0-9]{10}\\\\브렌윅-${escapedVersion}-installer\\.msi$`));
  // The switches exactly, as msiexec reads its command line.
  assert.equal(line, `"C:\\windows\\System32\\msiexec.exe" /i "${pkg}" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="${launchAppArgs}"`);
  // The package as released, left for msiexec.
  assert.match(pkg, /^C:\\/);
  const local = path.join(driveC, ...pkg.slice(3).split('\\'));
  assert.ok(readFileSync(local).equals(readFileSync(path.join(releaseDir, packageName))), 'the package as released');
  rmSync(installed.root, { recursive: true, force: true });
});

test('with Wine\'s msiexec the newer package replaces the installed one and starts the program with its arguments', async () => {
  const build = buildFolder('msi', version, 'the installed package');
  const out = mkdtempSync(path.join(work, 'installed-'));
  execFileSync('bash', [path.join(repoRoot, 'scripts/windows_msi.sh'), build, out], { env: { ...process.env, ...codesignEnv }, stdio: 'ignore' });
  assert.equal(await msiexec(['/i', windowsPath(path.join(out, `Brenwick_${version}_x64.msi`)), '/qn']), 0);
  assert.equal(readFileSync(path.join(installDir, 'brenwick.ico'), 'utf8'), 'the installed package');

  offerUpdate();
  const logStart = existsSync(logFile) ? readFileSync(logFile).length : 0;
  // The installed program as a user starts it, from Program Files; the copy
  // the package starts again writes to the same journal.
  const run = launch({ root: work, program: path.join(installDir, 'brenwick.exe') }, {
    args: wineArgs,
    env: { BRENWICK_UPDATE_PUBKEY: pubkey },
    requests: [{ updater: 'check' }, { updater: 'download_and_install' }],
  });
  try {
    const checked = await run.waitForEvent((e) => e.event === 'answer' && e.updater === 'check', 'the update check', 60000);
    withdrawUpdate();
    assert.equal(checked.value?.version, newer, JSON.stringify(checked));
    assert.equal(await programEnds(run), 0, run.describe());

    // The started copy: its windows up again, the login link it was
    // given delivered, and its own check finding nothing newer.
    const restarted = () => {
      const events = run.events();
      const readies = events.flatMap((e, i) => (e.event === 'ready' ? [i] : []));
      return readies.length < 2 ? [] : events.slice(readies[1] + 1);
    };
    const delivered = await waitUntil(() => restarted().find((e) => e.event === 'script' && e.script.includes('handleDeepLink')),
      { what: 'the package to start the program again with its arguments', timeout: 180000 });
    assert.equal(delivered.script, "window.handleDeepLink('memNo=7');");
    const again = await waitUntil(() => restarted().find((e) => e.event === 'answer' && e.updater === 'check'),
      { what: 'the started program\'s check', timeout: 60000 });
    assert.equal(again.value, null, JSON.stringify(again));
    // Its arguments as its log has them (the member's number masked), the
    // same as the first start's: each start writes one line.
    const starts = await waitUntil(() => {
      const lines = readFileSync(logFile).subarray(logStart).toString('utf8').split('\n').filter((l) => l.includes('명령줄 인자: '));
      return lines.length >= 2 && lines;
    }, { what: 'the started program\'s arguments in its log' });
    for (const logged of starts) {
      assert.ok(logged.endsWith('명령줄 인자: ["C:\\\\Program Files\\\\Brenwick\\\\brenwick.exe", "quillo://login?memNo=***", "학급"]'), logged);
    }
  } finally {
    withdrawUpdate();
    await run.quit();
    await waitUntil(() => !installedRuns(), { what: 'the started program to end', timeout: 30000 });
  }
  assert.equal(readFileSync(path.join(installDir, 'brenwick.ico'), 'utf8'), 'the newer package');
  const [entry, ...others] = uninstallEntries();
  assert.equal(others.length, 0);
  assert.match(entry, new RegExp(`"DisplayVersion"="${newer.replaceAll('.', '\\.')}"`));
});
