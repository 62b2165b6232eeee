// Shared pieces of the end-to-end tests: an X display with a window manager,
// throwaway home folders, and the program under test with its output lines.
import { spawn, execFileSync } from 'node:child_process';
import {
  chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, symlinkSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { versionOfBuild, waitUntil } from '../../lib/build.mjs';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const buildDir = path.resolve(repoRoot, process.env.BUILD_DIR || 'build/dev');
export const program = (name = 'brenwick') => path.join(buildDir, name);

export { waitUntil };

// The version the build in BUILD_DIR was made with.
export const buildVersion = () => versionOfBuild(buildDir);

// Starts Xvfb and openbox on a free display; maximize and full screen need a
// window manager. A busy machine can be slow to bring them up, so a display
// that does not come up is abandoned for another one.
export async function startDisplay() {
  let lastError;
  for (let attempt = 0; attempt < 3; attempt += 1) {
    try {
      return await startDisplayOnce();
    } catch (error) {
      lastError = error;
    }
  }
  throw lastError;
}

async function startDisplayOnce() {
  let number = 90 + Math.floor(Math.random() * 400);
  while (existsSync(`/tmp/.X11-unix/X${number}`) || existsSync(`/tmp/.X${number}-lock`)) number += 1;
  const display = `:${number}`;
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  let wm;
  const stop = () => { if (wm) wm.kill('SIGTERM'); xvfb.kill('SIGTERM'); };
  try {
    await waitUntil(() => existsSync(`/tmp/.X11-unix/X${number}`), { what: 'Xvfb', timeout: 30000 });
    wm = spawn('openbox', [], { stdio: 'ignore', env: { ...process.env, DISPLAY: display } });
    await waitUntil(() => {
      try {
        return execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: { ...process.env, DISPLAY: display } })
          .toString().includes('window id');
      } catch { return false; }
    }, { what: 'openbox', timeout: 30000 });
  } catch (error) {
    stop();
    throw error;
  }
  return { display, stop };
}

// A temporary HOME with its own XDG folders, runtime folder and TMPDIR, so a
// test never touches the machine's configuration.
export function makeHome() {
  const root = mkdtempSync(path.join(tmpdir(), 'brenwick-e2e-'));
  const dirs = {
    HOME: root,
    XDG_DATA_HOME: path.join(root, 'data'),
    XDG_CACHE_HOME: path.join(root, 'cache'),
    XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_STATE_HOME: path.join(root, 'state'),
    XDG_RUNTIME_DIR: path.join(root, 'run'),
    TMPDIR: path.join(root, 'tmp'),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  return {
    root,
    env: dirs,
    // WebKit's web and network processes outlive the program by a moment
    // and write into the home as they end: wait for them (10 s at most)
    // before the home goes.
    remove() {
      const marker = `\0HOME=${root}\0`;
      const webkitProcesses = () => fromProcesses(({ pid, exe }) => path.basename(exe).startsWith('WebKit') &&
        `\0${readFileSync(`/proc/${pid}/environ`, 'latin1')}`.includes(marker) && pid);
      const pause = new Int32Array(new SharedArrayBuffer(4));
      const deadline = Date.now() + 10000;
      while (webkitProcesses().length > 0 && Date.now() < deadline) Atomics.wait(pause, 0, 0, 50);
      rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
    },
  };
}

// What `pick({ pid, exe })` gives for each running process, leaving out the
// processes it gives nothing for, and those that end while they are read or
// are not ours to read (where `pick` throws).
export function fromProcesses(pick) {
  const found = [];
  for (const name of readdirSync('/proc').filter((entry) => /^\d+$/.test(entry))) {
    try {
      const picked = pick({ pid: Number(name), exe: readlinkSync(`/proc/${name}/exe`) });
      if (picked) found.push(picked);
    } catch { /* gone meanwhile, or not ours to read */ }
  }
  return found;
}

// A running program with its stdout and stderr collected as lines.
export class launched {
  constructor(file, args, env) {
    this.stdout = [];
    this.stderr = [];
    this.child = spawn(file, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.exited = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve({ code, signal })));
    for (const [stream, lines] of [[this.child.stdout, this.stdout], [this.child.stderr, this.stderr]]) {
      let rest = '';
      stream.setEncoding('utf8');
      stream.on('data', (chunk) => {
        rest += chunk;
        const parts = rest.split('\n');
        rest = parts.pop();
        lines.push(...parts);
      });
    }
  }

  // The page's own console lines "PROBE <name> <json>" (with BRENWICK_PAGE_CONSOLE=1).
  probe(name) {
    const marker = `CONSOLE LOG PROBE ${name} `;
    const line = this.stderr.find((l) => l.includes(marker));
    return line === undefined ? undefined : JSON.parse(line.slice(line.indexOf(marker) + marker.length));
  }

  // Every report of that name, in order.
  probes(name) {
    const marker = `CONSOLE LOG PROBE ${name} `;
    return this.stderr.filter((l) => l.includes(marker)).map((l) => JSON.parse(l.slice(l.indexOf(marker) + marker.length)));
  }

  async waitForProbe(name, timeout = 20000) {
    await waitUntil(() => this.probe(name) !== undefined, { timeout, what: `page report ${name}` });
    return this.probe(name);
  }

  async waitForLine(pattern, { stream = 'stdout', timeout = 20000 } = {}) {
    const lines = stream === 'stdout' ? this.stdout : this.stderr;
    return waitUntil(() => lines.find((l) => (typeof pattern === 'string' ? l.includes(pattern) : pattern.test(l))),
      { timeout, what: `line ${pattern}` });
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGTERM');
    return this.exited;
  }
}

export function launch({ name = 'brenwick', args = [], home, display, extraEnv = {} }) {
  const env = { PATH: process.env.PATH, LANG: 'C.UTF-8', ...home.env, ...extraEnv };
  if (display) env.DISPLAY = display;
  return new launched(program(name), args, env);
}

// Runs the program to its end without a display (--diagnose, --version):
// its status and output.
export function runToEnd(args, home, extraEnv = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(program(), args, {
      env: { PATH: process.env.PATH, LANG: 'C.UTF-8', ...home.env, ...extraEnv },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (chunk) => { stdout += chunk; });
    child.stderr.setEncoding('utf8').on('data', (chunk) => { stderr += chunk; });
    child.on('error', reject);
    child.on('exit', (code) => resolve({ code, stdout, stderr }));
  });
}

// The "key: value" lines of a diagnostic report, headings left out; a line
// of another form fails the test.
export function reportValues(text) {
  const values = {};
  for (const line of text.split('\n')) {
    if (line === '' || line.startsWith('#')) continue;
    const at = line.indexOf(': ');
    if (at <= 0) throw new Error(`a report line without "key: value": ${line}`);
    values[line.slice(0, at)] = line.slice(at + 2);
  }
  return values;
}

export function x11(display, command, args) {
  return execFileSync(command, args, { env: { ...process.env, DISPLAY: display } }).toString();
}

export async function findWindow(display, title, timeout = 20000) {
  return waitUntil(() => {
    try {
      return x11(display, 'xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).trim().split('\n')[0];
    } catch { return undefined; }
  }, { timeout, what: `window ${title}` });
}

export function windowState(display, id) {
  return x11(display, 'xprop', ['-id', id, '_NET_WM_STATE']);
}

export function windowGeometry(display, id) {
  const out = x11(display, 'xdotool', ['getwindowgeometry', '--shell', id]);
  return Object.fromEntries(out.trim().split('\n').map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
}

// Makes `home`'s desktop open `mimeType` with a stand-in program (the
// desktop entry `<name>.desktop`, Exec field code `fieldCode`, made the
// default in mimeapps.list) that appends every argument it is given as a
// line of a log. `handed()` lists those lines so far.
export function standInDefaultHandler(home, { name, mimeType, fieldCode = '%f' }) {
  const log = path.join(home.root, `${name}.log`);
  const script = path.join(home.root, `${name}.sh`);
  writeFileSync(script, `#!/bin/sh\nfor arg in "$@"; do printf '%s\\n' "$arg" >> '${log}'; done\n`);
  chmodSync(script, 0o755);
  const applications = path.join(home.env.XDG_DATA_HOME, 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(path.join(applications, `${name}.desktop`),
    `[Desktop Entry]\nType=Application\nName=${name}\nExec=${script} ${fieldCode}\nMimeType=${mimeType};\nNoDisplay=true\n`);
  const mimeapps = path.join(home.env.XDG_CONFIG_HOME, 'mimeapps.list');
  const current = existsSync(mimeapps) ? readFileSync(mimeapps, 'utf8') : '[Default Applications]\n';
  writeFileSync(mimeapps, `${current}${mimeType}=${name}.desktop\n`);
  return {
    log,
    handed() { return existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []; },
  };
}

// Recording stand-ins (tools/recorder) for the outside programs `names`
// (xdg-open, say) in a folder of `home`'s, which the test puts first on
// PATH: each start is recorded, nothing is done. `started()` lists the
// starts so far, `{ program, args }` each.
export function recordingStandIns(home, names) {
  const dir = path.join(home.root, 'stand-ins');
  mkdirSync(dir, { recursive: true });
  // The recorder names itself after the name it was started by.
  for (const name of names) symlinkSync(path.join(buildDir, 'tools/recorder/bin/powershell'), path.join(dir, name));
  const log = path.join(home.root, 'stand-ins.log');
  return {
    dir,
    env: { BRENWICK_RECORDER_LOG: log },
    started() {
      return existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line)) : [];
    },
  };
}

// A D-Bus session bus of the caller's own (a desktop session's is not
// there, or not the test's to use); its address and a stop.
export async function startSessionBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve, reject) => {
    let out = '';
    daemon.stdout.setEncoding('utf8');
    daemon.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve(out.split('\n')[0].trim());
    });
    daemon.on('error', reject);
    daemon.on('exit', (code) => reject(new Error(`dbus-daemon ended (${code}) before giving its address`)));
  });
  return { address, stop: () => daemon.kill('SIGTERM') };
}
