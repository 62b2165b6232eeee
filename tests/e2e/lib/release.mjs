// The release that scripts/test.sh makes with scripts/release.sh before the
// end-to-end tests (version 1.0.2, signed with a key made for the run), and
// a stand-in for the desktop's package installer.
import { existsSync, readFileSync, readdirSync, writeFileSync, mkdirSync, chmodSync } from 'node:fs';
import path from 'node:path';

// { dir, version, deb, manifest, pubkey } or undefined when no release was
// made for this run (BRENWICK_RELEASE_DIR and BRENWICK_RELEASE_PUBKEY_FILE).
export function releaseUnderTest() {
  const dir = process.env.BRENWICK_RELEASE_DIR;
  const keyFile = process.env.BRENWICK_RELEASE_PUBKEY_FILE;
  if (!dir || !keyFile || !existsSync(path.join(dir, 'update.json'))) return undefined;
  const manifest = JSON.parse(readFileSync(path.join(dir, 'update.json'), 'utf8'));
  const deb = readdirSync(dir).find((name) => name.endsWith('.deb'));
  return {
    dir,
    version: manifest.version,
    manifest,
    deb: deb && path.join(dir, deb),
    // The program's update key setting: Base64 of the public key file.
    pubkey: readFileSync(keyFile).toString('base64'),
  };
}

export const skipWithoutRelease = releaseUnderTest()
  ? false : 'no release was made for this run (scripts/test.sh makes one with scripts/release.sh)';

// Makes `home` open Debian packages with a stand-in that appends each file
// it is given to the returned log, as the desktop's package installer would
// be handed it (xdg-open reads mimeapps.list and the desktop entries).
export function standInPackageInstaller(home) {
  const log = path.join(home.root, 'package-installer.log');
  const script = path.join(home.root, 'package-installer.sh');
  writeFileSync(script, `#!/bin/sh\nfor file in "$@"; do printf '%s\\n' "$file" >> '${log}'; done\n`);
  chmodSync(script, 0o755);
  const applications = path.join(home.env.XDG_DATA_HOME, 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(path.join(applications, 'package-installer.desktop'),
    `[Desktop Entry]\nType=Application\nName=Package installer stand-in\nExec=${script} %f\n`
    + 'MimeType=application/vnd.debian.binary-package;\nNoDisplay=true\n');
  writeFileSync(path.join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\napplication/vnd.debian.binary-package=package-installer.desktop\n');
  return {
    log,
    handed() { return existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []; },
  };
}
