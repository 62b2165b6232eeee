// Picture round-trip benchmark: how long a tool waits for each picture it
// hands over, for pictures of 1, 4 and 10 MB (a data URL of 4/3 of that),
// one after the other, each answer awaited. Ours: the real program under
// Xvfb with the service stand-in, the stand-in's round-trip tool
// (tools/service_stand_in/assets/tools/roundtrip) storing each picture in
// the print folder. The floor: a bare WebKitGTK program
// (bench/payload_roundtrip/floor.c) whose page sends the same text to a
// native handler and gets an answer back. The two alternate first and
// second over the rounds; the per-picture medians are compared per size.
//   flock /tmp/brenwick-e2e.lock node bench/payload_roundtrip/run.mjs [count] [rounds] [sizes]
// (the stand-in takes the end-to-end tests' fixed ports: hold their lock).
// It measures the bench build, or the one in BUILD_DIR (bench/lib/build.mjs).
import { spawn } from 'node:child_process';
import path from 'node:path';
import { useBenchBuild } from '../lib/build.mjs';

const floorTarget = 'payload_roundtrip_floor';
useBenchBuild(['brenwick', 'brenwick_shell_gtk', 'brenwick_updater_module', 'brenwick-service', floorTarget]);
const { startDisplay, makeHome, launch, buildDir, waitUntil } = await import('../../tests/e2e/lib/harness.mjs');
const { findToolCards, click } = await import('../../tests/e2e/lib/screen.mjs');
const { startService, contentServer } = await import('../../tests/e2e/lib/service.mjs');

const count = Number(process.argv[2] || 10);
const rounds = Number(process.argv[3] || 2);
const sizes = (process.argv[4] || '1,4,10').split(',').map(Number);
const floorProgram = path.join(buildDir, 'bench/payload_roundtrip', floorTarget);

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

// The JSON after `marker` on each line that has it.
const reports = (lines, marker) => lines.filter((l) => l.includes(marker))
  .map((l) => JSON.parse(l.slice(l.indexOf(marker) + marker.length)));

// Clicks the first tool card once the page has settled, as the end-to-end
// tests open a tool.
async function openFirstTool(display, run) {
  let last;
  const cards = await waitUntil(() => {
    const found = findToolCards(display);
    const settled = found.length >= 3 && last && last.top === found[0].top && last.left === found[0].left;
    last = found[0];
    return settled ? found : undefined;
  }, { what: 'tool cards settled on the screen', interval: 400, timeout: 30000 });
  click(display, (cards[0].left + cards[0].right) / 2, cards[0].top + 60);
  await waitUntil(() => run.stderr.some((l) => l.includes('=== openToolWebview ===')), { what: 'the tool view' });
}

async function runOurs(display, service) {
  const home = makeHome();
  const url = `${contentServer}/tools/roundtrip/?sizes=${sizes.join(',')}&count=${count}`;
  const set = await service.request('POST', `/_control/tool?id=photo-print&url=${encodeURIComponent(url)}`);
  if (set.status !== 200) throw new Error(`the stand-in refused the tool: ${set.body}`);
  const run = launch({
    home, display, args: ['quillo://login?memNo=1234&memName=%EA%B9%80'],
    extraEnv: { BRENWICK_PAGE_CONSOLE: '1', BRENWICK_EXTRA_CA_FILE: service.caFile },
  });
  try {
    await waitUntil(() => run.stderr.some((l) => l.includes('✅ 딥링크 로그인 성공:')), { what: 'login', timeout: 30000 });
    await openFirstTool(display, run);
    await waitUntil(() => run.stderr.some((l) => l.includes('roundtrip-done') || l.includes('roundtrip-failed')),
      { what: 'the tool\'s round trips', timeout: 600000 });
    const failed = run.stderr.find((l) => l.includes('roundtrip-failed'));
    if (failed) throw new Error(`our round trip failed: ${failed}`);
    return reports(run.stderr, 'roundtrip-size ');
  } finally {
    await run.stop();
    home.remove();
  }
}

async function runFloor(display) {
  const home = makeHome();
  const child = spawn(floorProgram, [sizes.join(','), String(count)], {
    env: { PATH: process.env.PATH, LANG: 'C.UTF-8', DISPLAY: display, ...home.env }, stdio: ['ignore', 'pipe', 'inherit'],
  });
  let out = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => { out += chunk; });
  const code = await new Promise((resolve) => child.on('exit', resolve));
  home.remove();
  if (code !== 0) throw new Error(`the floor program exited ${code}`);
  return reports(out.split('\n'), 'floor-size ');
}

const screen = await startDisplay();
const service = await startService();
const ours = new Map(sizes.map((s) => [s, []]));
const floor = new Map(sizes.map((s) => [s, []]));
const lengths = new Map();
try {
  for (let round = 0; round < rounds; round += 1) {
    for (const which of round % 2 ? ['floor', 'ours'] : ['ours', 'floor']) {
      const found = which === 'ours' ? await runOurs(screen.display, service) : await runFloor(screen.display);
      for (const { megabytes, length, ms } of found) {
        (which === 'ours' ? ours : floor).get(megabytes).push(...ms);
        lengths.set(megabytes, length);
      }
    }
  }
} finally {
  await service.stop();
  screen.stop();
}

let worst;
console.log(`pictures: ${count} of each size, ${rounds} rounds, each answer awaited`);
for (const megabytes of sizes) {
  const [o, f] = [median(ours.get(megabytes)), median(floor.get(megabytes))];
  const ratio = o / f;
  console.log(`${megabytes} MB (${(lengths.get(megabytes) / 1048576).toFixed(2)} MB text): ours ${o.toFixed(1)} ms vs floor ${f.toFixed(1)} ms a picture = ${ratio.toFixed(2)}x`
    + `; ours ms ${ours.get(megabytes).map((t) => t.toFixed(0)).join(' ')}`);
  if (!worst || ratio > worst.ratio) worst = { megabytes, o, f, ratio };
}
console.log(`payload_roundtrip: ${worst.o.toFixed(1)} ms vs floor ${worst.f.toFixed(1)} ms = ${worst.ratio.toFixed(2)}x (worst size, ${worst.megabytes} MB)`);
