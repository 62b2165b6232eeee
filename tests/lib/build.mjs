// What the Linux and the Windows end-to-end tests share: waiting on a
// condition, and the version a build folder was made with.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

// Calls `check` every `interval` ms until it returns a true value, which it
// returns; fails naming `what` after `timeout` ms.
export async function waitUntil(check, { timeout = 15000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

// The BRENWICK_VERSION setting of the build in `buildDir`: the version the
// program reports and its installers carry.
export function versionOfBuild(buildDir) {
  const cache = readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8');
  const found = cache.match(/^BRENWICK_VERSION:STRING=(.*)$/m);
  if (!found) throw new Error(`no BRENWICK_VERSION in ${buildDir}/CMakeCache.txt`);
  return found[1];
}
