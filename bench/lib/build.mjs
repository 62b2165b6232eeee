// The build a node benchmark measures, as bench/lib/build.sh picks it for
// the others: by default the `bench` preset (RelWithDebInfo, the stand-in's
// service settings) in BENCH_BUILD_DIR (default build/bench), configured
// when missing and brought up to date for the benchmark's targets;
// BUILD_DIR names another build to measure as it is. Says on standard error
// which build it uses. The end-to-end harness reads BUILD_DIR as it loads,
// so a benchmark imports it (dynamically) after useBenchBuild.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const optimised = ['Release', 'RelWithDebInfo', 'MinSizeRel'];

// The CMAKE_BUILD_TYPE of the build in `dir`, or "unknown".
function buildType(dir) {
  try {
    const found = readFileSync(path.join(dir, 'CMakeCache.txt'), 'utf8').match(/^CMAKE_BUILD_TYPE:\w+=(.*)$/m);
    return (found && found[1]) || 'unknown';
  } catch { return 'unknown'; }
}

// Makes sure the build to measure exists with `targets` built, sets
// BUILD_DIR to it and says which it is.
export function useBenchBuild(targets) {
  if (process.env.BUILD_DIR) {
    const dir = path.resolve(root, process.env.BUILD_DIR);
    const type = buildType(dir);
    console.error(`bench: measuring the build in ${dir} (${type}, from BUILD_DIR; nothing built)`);
    if (!optimised.includes(type)) {
      console.error(`bench: warning: ${type} is not an optimised build; its figures do not compare with the optimised peers`);
    }
    return dir;
  }
  const dir = path.resolve(root, process.env.BENCH_BUILD_DIR || 'build/bench');
  execFileSync('cmake', ['--preset', 'bench', '-B', dir], { cwd: root, stdio: ['ignore', 'ignore', 'inherit'] });
  execFileSync('cmake', ['--build', dir, '--target', ...targets], { cwd: root, stdio: ['ignore', 'ignore', 'inherit'] });
  console.error(`bench: measuring the build in ${dir} (${buildType(dir)}, the bench preset)`);
  process.env.BUILD_DIR = dir;
  return dir;
}
