#!/usr/bin/env bash
# release.sh VERSION --base-url URL [--notes TEXT | --notes-file FILE]
#            [--platforms linux,windows] [--out DIR] [--test-release]
#            [--windows-builds NSIS_DIR,MSI_DIR] [-- CMAKE_ARGS...]
#
# Makes a release of Brenwick: builds the installers for VERSION (the Debian
# package from a Release build for Linux; for Windows the NSIS installer
# and the Windows Installer package for managed machines, each from a
# Release build of its own whose program knows which one brought it),
# signs each with minisign, and writes the update manifest that the
# program's update check reads:
#
#   OUT/brenwick_VERSION_amd64.deb            + .minisig
#   OUT/Brenwick_VERSION_x64-setup.exe        + .minisig
#   OUT/Brenwick_VERSION_x64.msi              + .minisig
#   OUT/policy/       the Group Policy templates (installer/windows/policy)
#   OUT/update.json   {version, notes, pub_date, platforms: {KEY: {url, signature}}}
#
# Each installer is listed under its platform key with the installer kind
# ("linux-x86_64-deb", "windows-x86_64-nsis", "windows-x86_64-msi"); the
# Debian package and the NSIS installer also without it (programs built
# without a kind marker look for the plain key, and were installed per
# user). Its address is BASE_URL/<file name>; publish OUT's files there and
# update.json at the program's manifest address.
#
# The secret key is never part of the repository: BRENWICK_SIGNING_KEY_FILE
# names the minisign secret key file, BRENWICK_SIGNING_KEY_PASSWORD_FILE
# (optional) a file holding its password. The Windows files are also
# Authenticode-signed when BRENWICK_CODESIGN_CERT and BRENWICK_CODESIGN_KEY
# name the publisher's certificate and key (scripts/codesign.sh).
#
# A release is a production release unless --test-release says otherwise.
# A production release carries the update key that installed programs
# hold, pinned in installer/update_pubkey.b64: a build with another key is
# refused, and every signature is checked against the pinned key before the
# manifest is written, so a release that the programs in the field would
# refuse never leaves this script. It also trusts no extra certificate
# authority, names no local host and allows no test overrides (the
# environment naming the update key or the authority). A test release (a
# test run's, a demo's) may have all of these, and its signatures are
# checked against the key its build carries.
#
# --windows-builds takes the two Windows builds as they stand (configured
# with BRENWICK_INSTALLER_KIND nsis and msi, and built) instead of building
# them: a test's, whose packages carry its own programs. Only a test release
# takes it.
#
# CMAKE_ARGS reach every build's configure step (for example the service's
# hosts and the update key of a test release). OUT defaults to
# build/releases/VERSION. Each run builds in fresh folders of its own,
# removed at the end, so that nothing of an earlier build (a test release's
# settings) reaches a release.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

fail() { echo "release.sh: $*" >&2; exit 1; }
usage() { sed -n '2,4p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

[[ $# -ge 1 ]] || usage
version=$1; shift
[[ $version =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$ ]] ||
  fail "VERSION must be MAJOR.MINOR.PATCH, not \"$version\""
base_url="" notes="" platforms="linux,windows" out="" cmake_args=() test_release=false windows_builds=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --base-url) base_url=${2:?}; shift 2 ;;
    --notes) notes=${2?}; shift 2 ;;
    --notes-file) notes=$(cat "${2:?}"); shift 2 ;;
    --platforms) platforms=${2:?}; shift 2 ;;
    --out) out=${2:?}; shift 2 ;;
    --test-release) test_release=true; shift ;;
    --windows-builds) windows_builds=${2:?}; shift 2 ;;
    --) shift; cmake_args=("$@"); break ;;
    *) usage ;;
  esac
done
[[ $base_url =~ ^https://[^/?#]+(/[^?#]*)?$ ]] || fail "--base-url must be an https address without query, not \"$base_url\""
base_url=${base_url%/}
out=$(realpath -m "${out:-$root/build/releases/$version}")
if [[ -n $windows_builds ]]; then
  $test_release || fail "--windows-builds makes a test release only (--test-release)"
  [[ $windows_builds =~ ^[^,]+,[^,]+$ ]] || fail "--windows-builds takes NSIS_DIR,MSI_DIR, not \"$windows_builds\""
fi

key=${BRENWICK_SIGNING_KEY_FILE:-}
[[ -n $key ]] || fail "BRENWICK_SIGNING_KEY_FILE must name the minisign secret key file"
[[ -f $key && -r $key ]] || fail "cannot read the signing key \"$key\""
if git -C "$root" ls-files --error-unmatch -- "$(realpath "$key")" >/dev/null 2>&1; then
  fail "the signing key \"$key\" is part of the repository; keep it elsewhere"
fi
password=${BRENWICK_SIGNING_KEY_PASSWORD_FILE:-/dev/null}
[[ -r $password ]] || fail "cannot read the password file \"$password\""
command -v minisign >/dev/null || fail "minisign not found (Debian package minisign)"
command -v node >/dev/null || fail "node not found"

mkdir -p "$out"
rm -f "$out"/update.json "$out"/*.minisig
rm -rf "$out/policy"
# Scratch files (cpack's staging folder, the build's public key) live in one
# folder that goes on every exit, a failed step's included.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
entries=()  # key<TAB>file, in manifest order
pinned_key=$(head -n 1 "$root/installer/update_pubkey.b64")

# Refuses what a production release may not carry; run right after the
# configure step, before anything is built.
check_settings() {
  local cache="$1/CMakeCache.txt"
  setting() { sed -nE "s/^$1:[A-Z]+=(.*)\$/\1/p" "$cache"; }
  $test_release && return 0
  [[ $(setting BRENWICK_UPDATE_PUBKEY) == "$pinned_key" ]] ||
    fail "the build's update key (BRENWICK_UPDATE_PUBKEY) is not the one installed programs carry (installer/update_pubkey.b64); they would refuse this release (a test release takes --test-release)"
  [[ -z $(setting BRENWICK_EXTRA_CA_FILE) ]] ||
    fail "a production release trusts no extra certificate authority, and BRENWICK_EXTRA_CA_FILE is set (a test release takes --test-release)"
  [[ $(setting BRENWICK_ALLOWS_TEST_OVERRIDES) =~ ^(|OFF|off|0|FALSE|false|NO|no|N|n)$ ]] ||
    fail "a production release lets nothing from the environment name its update key or authority, and BRENWICK_ALLOWS_TEST_OVERRIDES is on (a test release takes --test-release)"
  local name value
  for name in BRENWICK_SERVICE_DOMAIN BRENWICK_MAIN_HOST BRENWICK_CONTENT_HOST; do
    value=$(setting "$name")
    if [[ ${value,,} =~ (^|\.)localhost(:[0-9]+)?$|^127\.|^\[::1\]|^0\.0\.0\.0 ]]; then
      fail "a production release names no local host, and $name is \"$value\" (a test release takes --test-release)"
    fi
  done
}

build_linux() {
  local build="$work/build-linux"
  cmake --preset release -B "$build" -DBRENWICK_VERSION="$version" -DBRENWICK_INSTALLER_KIND=deb \
    "${cmake_args[@]}" >/dev/null
  check_settings "$build"
  cmake --build "$build"
  local staging="$work/staging"
  mkdir -p "$staging"
  (cd "$build" && cpack -G DEB -B "$staging" >/dev/null)
  local arch
  arch=$(dpkg --print-architecture)
  local deb="brenwick_${version}_${arch}.deb"
  [[ -f $staging/$deb ]] || fail "cpack wrote no $deb"
  mv "$staging/$deb" "$out/$deb"
  local machine
  machine=$(uname -m)
  entries+=("linux-$machine-deb	$deb" "linux-$machine	$deb")
  pubkey_of_build=$(sed -nE 's/^BRENWICK_UPDATE_PUBKEY:STRING=(.*)$/\1/p' "$build/CMakeCache.txt")
}

# The setting NAME of the build in folder $1.
cached() { sed -nE "s/^$2:[A-Z]+=(.*)\$/\1/p" "$1/CMakeCache.txt"; }

# Configures and builds the Windows Release build of installer kind $2 in
# folder $1, or checks that a given build ($3) is of that kind and VERSION.
windows_build() {
  local build=$1 kind=$2 given=${3:-}
  if [[ -n $given ]]; then
    [[ -f $given/CMakeCache.txt ]] || fail "\"$given\" is no configured build"
    [[ $(cached "$given" BRENWICK_INSTALLER_KIND) == "$kind" ]] ||
      fail "the build \"$given\" is not of installer kind $kind (BRENWICK_INSTALLER_KIND)"
    [[ $(cached "$given" BRENWICK_VERSION) == "$version" ]] ||
      fail "the build \"$given\" is not of version $version (BRENWICK_VERSION)"
    check_settings "$given"
    return
  fi
  cmake --preset windows-release -B "$build" -DBRENWICK_VERSION="$version" -DBRENWICK_INSTALLER_KIND="$kind" \
    "${cmake_args[@]}" >/dev/null
  check_settings "$build"
  cmake --build "$build"
}

# The NSIS installer and the package, each from a build whose program asks
# for updates of its own kind: an installation for the whole machine is
# replaced by a package, a user's own by the installer.
build_windows() {
  local nsis_build="$work/build-windows" msi_build="$work/build-windows-msi"
  if [[ -n $windows_builds ]]; then
    nsis_build=$(realpath -m "${windows_builds%,*}") msi_build=$(realpath -m "${windows_builds#*,}")
    windows_build "" nsis "$nsis_build"
    windows_build "" msi "$msi_build"
  else
    bash "$root/scripts/windows_deps.sh"
    windows_build "$nsis_build" nsis
    windows_build "$msi_build" msi
  fi
  windows_pubkey=$(cached "$nsis_build" BRENWICK_UPDATE_PUBKEY)
  [[ $(cached "$msi_build" BRENWICK_UPDATE_PUBKEY) == "$windows_pubkey" ]] ||
    fail "the Windows installer's and package's builds carry different update keys"
  bash "$root/scripts/windows_installer.sh" "$nsis_build" "$out" >/dev/null
  local exe="Brenwick_${version}_x64-setup.exe"
  [[ -f $out/$exe ]] || fail "the installer script wrote no $exe"
  bash "$root/scripts/windows_msi.sh" "$msi_build" "$out" >/dev/null
  local msi="Brenwick_${version}_x64.msi"
  [[ -f $out/$msi ]] || fail "the package script wrote no $msi"
  entries+=("windows-x86_64-nsis	$exe" "windows-x86_64	$exe" "windows-x86_64-msi	$msi")
  # IT's Group Policy templates for the package's policies go beside it.
  if [[ -d $root/installer/windows/policy ]]; then
    cp -R "$root/installer/windows/policy" "$out/policy"
  fi
}

pubkey_of_build="" windows_pubkey=""
IFS=',' read -r -a wanted <<<"$platforms"
# Windows trusts an unsigned download from the Internet least of all.
if [[ ,$platforms, == *,windows,* ]] && ! $test_release &&
  [[ -z ${BRENWICK_CODESIGN_CERT:-} || -z ${BRENWICK_CODESIGN_KEY:-} ]]; then
  fail "a production release of the Windows installer is Authenticode-signed: BRENWICK_CODESIGN_CERT and BRENWICK_CODESIGN_KEY must name the certificate and its key"
fi
for platform in "${wanted[@]}"; do
  case $platform in
    linux) build_linux ;;
    windows) build_windows ;;
    *) fail "unknown platform \"$platform\" (linux, windows)" ;;
  esac
done
[[ ${#entries[@]} -gt 0 ]] || fail "no platform to release"
if [[ -n $pubkey_of_build && -n $windows_pubkey && $pubkey_of_build != "$windows_pubkey" ]]; then
  fail "the Linux and Windows builds carry different update keys"
fi
pubkey_b64=${pubkey_of_build:-$windows_pubkey}
$test_release || pubkey_b64=$pinned_key

# Sign every installer once, then check it the way the programs will: a
# production release against the pinned key, a test release against its
# build's.
pubkey_file="$work/release.pub"
base64 -d <<<"$pubkey_b64" >"$pubkey_file" 2>/dev/null || fail "the update key is not Base64"
declare -A signed=()
for entry in "${entries[@]}"; do
  file=${entry#*	}
  [[ -n ${signed[$file]:-} ]] && continue
  minisign -S -s "$key" -m "$out/$file" -x "$out/$file.minisig" \
    -t "brenwick $version $file" <"$password" >/dev/null ||
    fail "minisign could not sign $file"
  minisign -V -q -p "$pubkey_file" -m "$out/$file" -x "$out/$file.minisig" >/dev/null 2>&1 ||
    fail "the signature of $file does not verify with the update key the programs carry (installer/update_pubkey.b64; a test release's BRENWICK_UPDATE_PUBKEY): wrong signing key?"
  signed[$file]=1
done

# The manifest, written by node so that every text is escaped as JSON.
pub_date=$(date -u +%Y-%m-%dT%H:%M:%SZ)
printf '%s\n' "${entries[@]}" |
  VERSION="$version" NOTES="$notes" PUB_DATE="$pub_date" BASE_URL="$base_url" OUT="$out" node -e '
    const fs = require("fs");
    const platforms = {};
    for (const line of fs.readFileSync(0, "utf8").split("\n").filter(Boolean)) {
      const [key, file] = line.split("\t");
      const signature = fs.readFileSync(`${process.env.OUT}/${file}.minisig`).toString("base64");
      platforms[key] = { url: `${process.env.BASE_URL}/${encodeURIComponent(file)}`, signature };
    }
    const manifest = { version: process.env.VERSION, notes: process.env.NOTES,
                       pub_date: process.env.PUB_DATE, platforms };
    fs.writeFileSync(`${process.env.OUT}/update.json`, JSON.stringify(manifest, null, 2) + "\n");
  '
echo "release $version: $out"
ls -1 "$out"
