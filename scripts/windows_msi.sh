#!/usr/bin/env bash
# windows_msi.sh [BUILD_DIR [OUT_DIR]]
#
# Builds the Windows package for managed machines, Brenwick_<version>_x64.msi
# (an installation for every user into Program Files\Brenwick, see
# installer/windows/brenwick.wxs), with Debian's wixl from the Windows files
# in BUILD_DIR (default build/windows-msi) into OUT_DIR (default
# BUILD_DIR): the same files the per-user installer ships
# (scripts/windows_installer.sh), from a build whose program knows it comes
# in this package, so that its updates are packages too:
#
#   cmake --preset windows-release -B build/windows-msi -DBRENWICK_INSTALLER_KIND=msi
#   cmake --build build/windows-msi
#
# With BRENWICK_CODESIGN_CERT and BRENWICK_CODESIGN_KEY set (see
# codesign.sh), the program, its two modules and the package are
# Authenticode-signed; WebView2Loader.dll keeps Microsoft's signature.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$root/build/windows-msi}")"
out="$(realpath -m "${2:-$build}")"
files=(brenwick.exe brenwick-updater.dll brenwick-shell-webview2.dll WebView2Loader.dll)

command -v wixl >/dev/null || { echo "windows_msi.sh: wixl not found (Debian package wixl)" >&2; exit 1; }
for file in "${files[@]}"; do
  [[ -f $build/$file ]] || { echo "windows_msi.sh: $build/$file is missing" >&2; exit 1; }
done
# The version the build was configured for (BRENWICK_VERSION).
version=$(sed -nE 's/^BRENWICK_VERSION:STRING=([0-9.]+)$/\1/p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "windows_msi.sh: no BRENWICK_VERSION in $build/CMakeCache.txt" >&2; exit 1; }
# A program of another kind would fetch the per-user installer as its
# update, or none at all.
kind=$(sed -nE 's/^BRENWICK_INSTALLER_KIND:STRING=(.*)$/\1/p' "$build/CMakeCache.txt")
[[ $kind == msi ]] || {
  echo "windows_msi.sh: $build was configured with BRENWICK_INSTALLER_KIND=\"$kind\"; the package needs a build with BRENWICK_INSTALLER_KIND=msi" >&2
  exit 1
}
icon="$build/host/generated/brenwick.ico"
[[ -f $icon ]] || { echo "windows_msi.sh: $icon is missing" >&2; exit 1; }

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
for file in "${files[@]}"; do
  cp "$build/$file" "$staging/"
done
cp "$icon" "$staging/brenwick.ico"
signing=0
[[ -n ${BRENWICK_CODESIGN_CERT:-} || -n ${BRENWICK_CODESIGN_KEY:-} ]] && signing=1
if ((signing)); then
  bash "$root/scripts/codesign.sh" "$staging/brenwick.exe" "$staging/brenwick-updater.dll" \
    "$staging/brenwick-shell-webview2.dll"
fi

# wixl takes a file's source relative to the folder it runs in, and an
# absolute one not at all: it runs in the staging folder.
mkdir -p "$out"
target="$out/Brenwick_${version}_x64.msi"
(cd "$staging" && wixl -a x64 -D Version="$version" -D Files=. -o package.msi \
  "$root/installer/windows/brenwick.wxs" 2> >(grep -v -e '^$' -e 'GLib' >&2))
# wixl drops every text it cannot write in the database's code page, which
# it leaves unset: the Korean code page first, then the Korean texts in
# place of the English ones the package description carries.
printf '\r\n\r\n949\t_ForceCodepage\r\n' >"$staging/_ForceCodepage.idt"
msibuild "$staging/package.msi" -i "$staging/_ForceCodepage.idt"
texts=(
  "UPDATE Property SET Value='브렌윅' WHERE Property='ProductName'"
  "UPDATE Feature SET Title='브렌윅' WHERE Feature='Brenwick'"
  "UPDATE Shortcut SET Name='브렌윅' WHERE Shortcut='ProgramShortcut'"
  "UPDATE Shortcut SET Name='브렌윅 진단 보고서' WHERE Shortcut='DiagnosisShortcut'"
  "UPDATE Shortcut SET Name='브렌윅 로그 폴더' WHERE Shortcut='LogsShortcut'"
  "UPDATE LaunchCondition SET Description='이 컴퓨터에는 더 새로운 버전의 브렌윅이 설치되어 있습니다. 이 설치 패키지로는 이전 버전을 설치할 수 없습니다.' WHERE Condition='NOT WIX_DOWNGRADE_DETECTED'"
)
for text in "${texts[@]}"; do
  msibuild "$staging/package.msi" -q "$text"
done
((signing)) && bash "$root/scripts/codesign.sh" "$staging/package.msi"
mv "$staging/package.msi" "$target"
echo "$target"
