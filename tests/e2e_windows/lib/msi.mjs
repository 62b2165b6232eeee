// Windows Installer packages under Wine, for the package tests: msiexec,
// the program's products under the machine's uninstall key, their removal,
// and whether the installed program runs.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { windowsPath } from './wine.mjs';

export const uninstallKey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall';

// Wine's msiexec with `args`; its exit status.
export function msiexec(args, env = {}) {
  return new Promise((resolve) => {
    const child = spawn('wine', ['msiexec', ...args], { env: { ...process.env, ...env }, stdio: 'ignore' });
    child.on('close', (code) => resolve(code));
  });
}

// The product entries under the machine's uninstall key whose name is the
// program's, as `reg export` writes them (UTF-16, which keeps Korean text
// whatever the code page): one text per entry.
export function uninstallEntries() {
  const folder = mkdtempSync(path.join(tmpdir(), 'brenwick-uninstall-'));
  try {
    const file = path.join(folder, 'export.reg');
    execFileSync('wine', ['reg', 'export', `HKEY_LOCAL_MACHINE\\${uninstallKey}`, windowsPath(file), '/y'], { stdio: 'ignore' });
    return readFileSync(file).toString('utf16le').split(/\r?\n(?=\[)/).filter((entry) => entry.includes('"DisplayName"="브렌윅"'));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The product code ({...}) an uninstall entry is for.
export const productCodeOf = (entry) => entry.match(/^\[.*\\(\{[0-9A-F-]{36}\})\]/)[1];

// Removes every installed product of the program; each removal must succeed.
export async function removeInstalledProducts() {
  for (const entry of uninstallEntries()) {
    assert.equal(await msiexec(['/x', productCodeOf(entry), '/qn']), 0);
  }
}

// Whether the program installed under Program Files runs (not an ended one
// that no parent has collected yet, state Z).
export function installedRuns() {
  try {
    execFileSync('pgrep', ['-r', 'RSD', '-f', 'Program Files.Brenwick.brenwick\\.exe'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}
