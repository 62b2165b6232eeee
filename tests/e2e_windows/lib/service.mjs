// The local service stand-in (tools/service_stand_in, a program of this
// machine, from the dev build that also holds the HTTPS fixture) for the
// Windows end-to-end tests: started on its fixed ports with a throwaway
// state folder, its authority added to the Wine prefix's Root store for the
// time it runs (WinHTTP trusts only the system's stores), its request log
// collected. It listens on fixed ports: run one such test at a time on a
// machine (scripts/test_windows.sh runs its files one after another).
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir, repoRoot, waitUntil, windowsPath } from './wine.mjs';

// The stand-in program: BRENWICK_SERVICE_PROGRAM, else the one in the dev
// build that scripts/test_windows.sh builds the HTTPS fixture in.
export const serviceProgram = process.env.BRENWICK_SERVICE_PROGRAM
  || path.join(path.resolve(repoRoot, process.env.BRENWICK_FIXTURE_BUILD_DIR || 'build/dev'), 'tools/service_stand_in/brenwick-service');

const trustRoot = path.join(buildDir, 'tools/https_fixture/trust_root.exe');

export async function startService(args = []) {
  const state = mkdtempSync(path.join(tmpdir(), 'brenwick-win-service-'));
  const lines = [];
  const child = spawn(serviceProgram, ['--state-dir', state, ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => lines.push(...chunk.split('\n')));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  await waitUntil(() => lines.some((l) => l.startsWith('service ready')) || child.exitCode !== null,
    { what: 'the service stand-in', timeout: 30000 });
  if (child.exitCode !== null) throw new Error(`the service stand-in ended: ${lines.join('\n')}`);
  const caFile = path.join(state, 'ca.pem');
  execFileSync('wine', [trustRoot, windowsPath(caFile)], { stdio: 'ignore' });
  return {
    lines,
    async stop() {
      // The prefix keeps no throwaway authority.
      try {
        execFileSync('wine', [trustRoot, '--remove', windowsPath(caFile)], { stdio: 'ignore' });
      } finally {
        child.kill('SIGTERM');
        await exited;
        rmSync(state, { recursive: true, force: true });
      }
    },
  };
}
