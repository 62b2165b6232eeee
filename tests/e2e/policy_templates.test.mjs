// The Group Policy templates shipped beside the Windows package: the ADMX
// and its Korean and English ADML files are well-formed, every string and
// presentation they refer to is defined in each language, and the policy
// writes exactly the value the program reads (DisableUpdates, REG_DWORD 1
// or 0 under SOFTWARE\Policies\Velmora\Brenwick, for the machine and the
// user). Needs no build: python3's XML parser reads the files
// (tests/e2e/lib/policy_template.py).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const folder = path.join(root, 'installer/windows/policy');
const languages = ['ko-KR', 'en-US'];

function read(file) {
  const run = spawnSync('python3', [path.join(root, 'tests/e2e/lib/policy_template.py'), file], { encoding: 'utf8' });
  return { status: run.status, parsed: JSON.parse(run.stdout) };
}

function template(file) {
  const { status, parsed } = read(file);
  assert.equal(status, 0, `${file}: ${parsed.error}`);
  return parsed;
}

const admx = template(path.join(folder, 'brenwick.admx'));
const adml = Object.fromEntries(languages.map((l) => [l, template(path.join(folder, l, 'brenwick.adml'))]));

// "$(string.x)" -> "x"; anything else is not a string reference.
function stringId(reference) {
  const match = /^\$\(string\.([A-Za-z0-9_]+)\)$/.exec(reference ?? '');
  return match ? match[1] : null;
}

test('the reader refuses a file that is not well-formed', () => {
  const work = mkdtempSync(path.join(tmpdir(), 'brenwick-admx-'));
  try {
    const broken = path.join(work, 'broken.admx');
    writeFileSync(broken, '<policyDefinitions><policies></policyDefinitions>');
    assert.equal(read(broken).status, 1);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

test('the template names its own namespace and the Windows definitions it uses', () => {
  assert.equal(admx.schemaVersion, '1.0');
  assert.deepEqual(admx.target, { prefix: 'brenwick', namespace: 'Velmora.Policies.Brenwick' });
  assert.deepEqual(admx.using, [{ prefix: 'windows', namespace: 'Microsoft.Policies.Windows' }]);
});

test('the category Brenwick sits under Velmora, and every parent is defined', () => {
  const names = admx.categories.map((c) => c.name);
  assert.deepEqual(admx.categories.find((c) => c.name === 'Brenwick').parent, 'Velmora');
  assert.equal(admx.categories.find((c) => c.name === 'Velmora').parent, null);
  for (const item of [...admx.categories, ...admx.policies]) {
    if (item.parent) assert.ok(names.includes(item.parent), `${item.name}: parent ${item.parent}`);
  }
});

test('DisableUpdates writes the DWORD the program reads, for the machine and the user', () => {
  assert.equal(admx.policies.length, 1);
  const [policy] = admx.policies;
  assert.deepEqual(
    { ...policy, displayName: undefined, explainText: undefined },
    {
      name: 'DisableUpdates',
      class: 'Both',
      displayName: undefined,
      explainText: undefined,
      presentation: null,
      key: 'SOFTWARE\\Policies\\Velmora\\Brenwick',
      valueName: 'DisableUpdates',
      parent: 'Brenwick',
      supportedOn: 'windows:SUPPORTED_WIN7',
      enabled: { decimal: '1' },
      disabled: { decimal: '0' },
    },
  );
});

const references = [
  ...admx.categories.map((c) => ({ what: `category ${c.name}`, ref: c.displayName })),
  ...admx.policies.flatMap((p) => [
    { what: `policy ${p.name} name`, ref: p.displayName },
    { what: `policy ${p.name} help`, ref: p.explainText },
  ]),
];

for (const language of languages) {
  test(`${language}: every string the template refers to is defined and not empty`, () => {
    assert.equal(adml[language].schemaVersion, admx.schemaVersion);
    assert.equal(adml[language].revision, admx.minRequiredRevision);
    for (const { what, ref } of references) {
      const id = stringId(ref);
      assert.ok(id, `${what}: ${ref} is not a string reference`);
      assert.ok(adml[language].strings[id]?.trim(), `${what}: ${id} missing in ${language}`);
    }
    for (const policy of admx.policies.filter((p) => p.presentation)) {
      const id = /^\$\(presentation\.(.+)\)$/.exec(policy.presentation)?.[1];
      assert.ok(adml[language].presentations.includes(id), `${policy.name}: presentation ${id}`);
    }
  });
}

test('both languages define the same strings', () => {
  assert.deepEqual(Object.keys(adml['ko-KR'].strings).sort(), Object.keys(adml['en-US'].strings).sort());
  // The Korean file is Korean, not a copy of the English one.
  assert.match(adml['ko-KR'].strings.DisableUpdates, /[가-힣]/);
});
