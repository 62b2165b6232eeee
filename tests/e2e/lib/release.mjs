// The release that scripts/test.sh makes with scripts/release.sh before the
// end-to-end tests (the patch after the build's version, signed with a key made for the run), and
// a stand-in for the desktop's package installer.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { standInDefaultHandler } from './harness.mjs';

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

// Makes `home` open Debian packages with a stand-in that records each file
// it is given, as the desktop's package installer would be handed it
// (xdg-open reads mimeapps.list and the desktop entries).
export function standInPackageInstaller(home) {
  return standInDefaultHandler(home, { name: 'package-installer', mimeType: 'application/vnd.debian.binary-package' });
}
