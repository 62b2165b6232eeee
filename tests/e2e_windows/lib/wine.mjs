// Shared pieces of the Windows end-to-end tests: an installed copy of the
// Windows program with the stand-in window shell, started under Wine, with
// its standard output and the shell's journal. scripts/test_windows.sh sets
// WINEPREFIX, DISPLAY and BUILD_DIR (the windows preset's build folder).
import { spawn, execFileSync } from 'node:child_process';
import { beforeEach } from 'node:test';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { versionOfBuild, waitUntil as waitForCondition } from '../../lib/build.mjs';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const buildDir = path.resolve(repoRoot, process.env.BUILD_DIR || 'build/windows');

// The version the build in BUILD_DIR was made with.
export const buildVersion = () => versionOfBuild(buildDir);

// The current test's starts of the program that have not been quit yet:
// what a wait that times out reports, since a program that ended at start
// or never answered is otherwise only "timed out".
const unfinishedRuns = new Set();
beforeEach(() => unfinishedRuns.clear());

// Waits as the Linux tests do, with more time by default: Wine starts
// programs slowly on a loaded machine. A wait that times out says what each
// unfinished start of the program printed and whether it ended.
export async function waitUntil(check, options = {}) {
  try {
    return await waitForCondition(check, { timeout: 20000, ...options });
  } catch (error) {
    const states = [...unfinishedRuns].map((run) => run.describe());
    if (states.length) error.message += '\n' + states.join('\n');
    throw error;
  }
}

// The Windows form of a Linux path as the program sees it under Wine. Every
// prefix shows the root of this machine's file system as drive Z:
// (scripts/test_windows.sh checks the prefix's link), so the form is
// computed here rather than asked of `winepath`, a Wine program that a
// loaded machine now and then fails to start.
export function windowsPath(linuxPath) {
  return 'Z:' + path.resolve(linuxPath).replaceAll('/', '\\');
}

// A fresh folder laid out as an installation: the program, the updater
// module, the stand-in shell under the real shell's name (or, with
// `realShell`, the WebView2 shell with the SDK's loader DLL), and optionally
// the recording stand-ins for powershell and explorer (the program's own
// folder comes first in its search order). `folderName` may hold Korean text.
export function install({ folderName = 'Brenwick', standIns = false, realShell = false } = {}) {
  const root = mkdtempSync(path.join(tmpdir(), 'brenwick-win-'));
  const folder = path.join(root, folderName);
  mkdirSync(folder, { recursive: true });
  const copy = (from) => copyFileSync(from, path.join(folder, path.basename(from)));
  copy(path.join(buildDir, 'brenwick.exe'));
  copy(path.join(buildDir, 'brenwick-updater.dll'));
  if (realShell) {
    copy(path.join(buildDir, 'brenwick-shell-webview2.dll'));
    copy(path.join(buildDir, 'WebView2Loader.dll'));
  } else {
    copy(path.join(buildDir, 'tools/fake_shell/bin/brenwick-shell-webview2.dll'));
  }
  if (standIns) {
    copy(path.join(buildDir, 'tools/recorder/bin/powershell.exe'));
    copy(path.join(buildDir, 'tools/recorder/bin/explorer.exe'));
  }
  return { root, folder, program: path.join(folder, 'brenwick.exe') };
}

// One start of the installed program under Wine. `journal` collects what
// the stand-in shell was asked; `quit()` closes its windows.
export function launch(installed, { args = [], env = {}, requests } = {}) {
  const tag = `${Date.now()}-${Math.random().toString(16).slice(2)}`;
  const journal = path.join(installed.root, `journal-${tag}.jsonl`);
  const quitFile = path.join(installed.root, `quit-${tag}`);
  const extra = {
    BRENWICK_FAKE_SHELL_JOURNAL: windowsPath(journal),
    BRENWICK_FAKE_SHELL_QUIT: windowsPath(quitFile),
    ...env,
  };
  if (requests) {
    const file = path.join(installed.root, `requests-${tag}.jsonl`);
    writeFileSync(file, requests.map((r) => JSON.stringify(r)).join('\n') + '\n');
    extra.BRENWICK_FAKE_SHELL_REQUESTS = windowsPath(file);
  }
  const child = spawn('wine', [installed.program, ...args], {
    cwd: installed.root,
    env: { ...process.env, ...extra },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  let exitCode;
  child.stdout.on('data', (d) => { stdout += d.toString(); });
  child.stderr.on('data', (d) => { stderr += d.toString(); });
  const exited = new Promise((resolve) => child.on('close', (code) => {
    exitCode = code;
    resolve({ code });
  }));
  const events = () => {
    if (!existsSync(journal)) return [];
    return readFileSync(journal, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
  };
  const tail = (text, count) => text.split('\n').filter(Boolean).slice(-count).map((l) => `    ${l}`).join('\n');
  const run = {
    describe: () => [
      `${path.basename(installed.program)} ${args.join(' ')}: ${exitCode === undefined ? 'still running' : `ended with ${exitCode}`}`,
      `  standard output (last lines):\n${tail(stdout, 15)}`,
      `  standard error (last lines):\n${tail(stderr, 15)}`,
      `  shell journal (last events):\n${tail(events().map((e) => JSON.stringify(e)).join('\n'), 10)}`,
    ].join('\n'),
    child,
    exited,
    events,
    lines: () => stdout.split('\n').filter(Boolean),
    stderr: () => stderr,
    scripts: () => events().filter((e) => e.event === 'script').map((e) => e.script),
    waitForEvent: (predicate, what, timeout = 30000) =>
      waitUntil(() => events().find(predicate), { what, timeout }),
    quit: async () => {
      unfinishedRuns.delete(run);
      writeFileSync(quitFile, '');
      return exited;
    },
  };
  unfinishedRuns.add(run);
  return run;
}

// A value under HKEY_CURRENT_USER as `reg query` shows it: { type, data }.
export function registryValue(key, name) {
  const args = ['reg', 'query', `HKEY_CURRENT_USER\\${key}`, ...(name ? ['/v', name] : ['/ve'])];
  let text;
  try {
    text = execFileSync('wine', args, { env: process.env }).toString();
  } catch {
    return null;
  }
  for (const line of text.split(/\r?\n/)) {
    const match = line.match(/^\s+(.*?)\s+(REG_\w+)\s*(.*)$/);
    if (match) return { type: match[2], data: match[3] };
  }
  return null;
}

// Sets values of the user's environment (HKCU\Environment), which Wine reads
// for every program it starts; returns a function that puts the old values
// back.
export function setUserEnvironment(values) {
  const old = Object.fromEntries(Object.keys(values).map((name) => [name, registryValue('Environment', name)]));
  const set = (name, value) => execFileSync('wine', ['reg', 'add', 'HKEY_CURRENT_USER\\Environment', '/v', name,
    '/t', value.type, '/d', value.data, '/f'], { env: process.env, stdio: 'ignore' });
  for (const [name, data] of Object.entries(values)) set(name, { type: 'REG_SZ', data });
  return () => {
    for (const [name, value] of Object.entries(old)) {
      if (value) set(name, value);
      else execFileSync('wine', ['reg', 'delete', 'HKEY_CURRENT_USER\\Environment', '/v', name, '/f'], { env: process.env, stdio: 'ignore' });
    }
  };
}

// Waits for a message box titled `title` of a program under Wine, returns
// its text lines and presses its default button (tools/window_probe).
export function answerMessageBox(title, seconds = 60) {
  return new Promise((resolve, reject) => {
    const probe = spawn('wine', [path.join(buildDir, 'tools/window_probe/bin/window_probe.exe'), title, String(seconds)],
      { env: process.env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    probe.stdout.on('data', (d) => { out += d.toString(); });
    probe.on('close', (code) => {
      if (code === 0) resolve(out.split(/\r?\n/).filter(Boolean));
      else reject(new Error(`no message box titled ${title} appeared (probe exit ${code})`));
    });
  });
}
