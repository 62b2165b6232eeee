// The local service stand-in (tools/service_stand_in, a program of this
// machine, from the dev build that also holds the HTTPS fixture) for the
// Windows end-to-end tests: started on its fixed ports with a throwaway
// state folder, its authority added to the Wine prefix's Root store for the
// time it runs (WinHTTP trusts only the system's stores), its request log
// collected. It listens on fixed ports: run one such test at a time on a
// machine (scripts/test_windows.sh runs its files one after another).
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { startService as startStandIn } from '../../e2e/lib/service.mjs';
import { buildDir, repoRoot, windowsPath } from './wine.mjs';

// The stand-in program: BRENWICK_SERVICE_PROGRAM, else the one in the dev
// build that scripts/test_windows.sh builds the HTTPS fixture in.
export const serviceProgram = process.env.BRENWICK_SERVICE_PROGRAM
  || path.join(path.resolve(repoRoot, process.env.BRENWICK_FIXTURE_BUILD_DIR || 'build/dev'), 'tools/service_stand_in/brenwick-service');

const trustRoot = path.join(buildDir, 'tools/https_fixture/trust_root.exe');

export async function startService(args = []) {
  const service = await startStandIn(args, { program: serviceProgram });
  execFileSync('wine', [trustRoot, windowsPath(service.caFile)], { stdio: 'ignore' });
  return {
    ...service,
    async stop() {
      // The prefix keeps no throwaway authority.
      try {
        execFileSync('wine', [trustRoot, '--remove', windowsPath(service.caFile)], { stdio: 'ignore' });
      } finally {
        await service.stop();
      }
    },
  };
}
