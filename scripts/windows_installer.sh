#!/usr/bin/env bash
# windows_installer.sh [BUILD_DIR [OUT_DIR]]
#
# Builds the Windows installer Brenwick_<version>_x64-setup.exe with NSIS
# from the Windows files in BUILD_DIR (default build/windows-release; build
# it first with `cmake --preset windows-release && cmake --build --preset
# windows-release`) into OUT_DIR (default BUILD_DIR). The icon is the
# program's own (written when the build was configured).
#
# With BRENWICK_CODESIGN_CERT and BRENWICK_CODESIGN_KEY set (see
# codesign.sh), the program, its two modules, the uninstaller and the
# installer are Authenticode-signed; WebView2Loader.dll keeps Microsoft's
# signature.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$root/build/windows-release}")"
out="$(realpath -m "${2:-$build}")"

command -v makensis >/dev/null || { echo "windows_installer.sh: makensis not found (Debian package nsis)" >&2; exit 1; }
for file in brenwick.exe brenwick-updater.dll brenwick-shell-webview2.dll WebView2Loader.dll; do
  [[ -f $build/$file ]] || { echo "windows_installer.sh: $build/$file is missing" >&2; exit 1; }
done
# The version the build was configured for (BRENWICK_VERSION).
version=$(sed -nE 's/^BRENWICK_VERSION:STRING=([0-9.]+)$/\1/p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "windows_installer.sh: no BRENWICK_VERSION in $build/CMakeCache.txt" >&2; exit 1; }

# A program that knows it comes in the package for managed machines
# would fetch a package as its update and ask msiexec to replace a
# per-user installation with it: such a build goes into windows_msi.sh's
# package only. A build without a kind marker looks for the plain platform
# key, which names this installer too.
kind=$(sed -nE 's/^BRENWICK_INSTALLER_KIND:STRING=(.*)$/\1/p' "$build/CMakeCache.txt")
[[ -z $kind || $kind == nsis ]] || {
  echo "windows_installer.sh: $build was configured with BRENWICK_INSTALLER_KIND=\"$kind\"; the installer needs a build with BRENWICK_INSTALLER_KIND=nsis" >&2
  exit 1
}
icon="$build/host/generated/brenwick.ico"
[[ -f $icon ]] || { echo "windows_installer.sh: $icon is missing" >&2; exit 1; }

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
for file in brenwick.exe brenwick-updater.dll brenwick-shell-webview2.dll WebView2Loader.dll; do
  cp "$build/$file" "$staging/"
done
cp "$icon" "$staging/brenwick.ico"

sign=()
if [[ -n ${BRENWICK_CODESIGN_CERT:-} || -n ${BRENWICK_CODESIGN_KEY:-} ]]; then
  # makensis runs the finalize hooks from folders of its own.
  for name in BRENWICK_CODESIGN_CERT BRENWICK_CODESIGN_KEY BRENWICK_CODESIGN_KEY_PASSWORD_FILE; do
    [[ -n ${!name:-} ]] && export "$name=$(realpath -m "${!name}")"
  done
  bash "$root/scripts/codesign.sh" "$staging/brenwick.exe" "$staging/brenwick-updater.dll" \
    "$staging/brenwick-shell-webview2.dll"
  sign=(-DSIGN_COMMAND="bash \"$root/scripts/codesign.sh\"")
fi

mkdir -p "$out"
target="$out/Brenwick_${version}_x64-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DFILES="$staging" -DOUTFILE="$target" \
  "${sign[@]}" "$root/installer/windows/brenwick.nsi"
echo "$target"
