#!/usr/bin/env bash
# Installs every Debian and npm package that building, running and testing
# Brenwick needs. Safe to run again: apt and npm skip what is already there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

debian_packages=(
  # build
  cmake ninja-build pkg-config g++ brotli
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libcurl4-openssl-dev
  libsodium-dev libzip-dev libbrotli-dev libicu-dev libspdlog-dev
  # tests and the local service stand-in
  libgtest-dev libgmock-dev libcpp-httplib-dev libssl-dev openssl minisign zip
  xvfb xauth openbox xdotool wmctrl imagemagick x11-utils dbus-x11 xclip
  chromium fonts-noto-cjk fonts-noto-color-emoji xdg-utils desktop-file-utils
  procps time python3-pyatspi at-spi2-core
  # the format check (the version the sources are formatted with)
  clang-format
  # packaging and releases (dpkg-shlibdeps; xdg-mime's file types)
  dpkg-dev file
  # the fuzz targets (scripts/fuzz.sh): clang 16 with libc++, libFuzzer and
  # the sanitizer runtimes
  clang-16 libc++-16-dev libc++abi-16-dev libfuzzer-16-dev libclang-rt-16-dev
  # the Windows build's tests (the cross toolchain and the Windows builds of
  # the libraries come from scripts/windows_deps.sh), its installer and the
  # Authenticode signatures of its files
  wine wine64 nsis osslsigncode
  # the Windows package for managed machines (wixl's WiX, msibuild)
  wixl msitools
  # a school's proxy in the tests (squid and its sign-in helpers), and the
  # desktop's automatic proxy scripts (GIO's PAC runner evaluates them with
  # libproxy's JavaScript plugin)
  squid glib-networking-services libproxy1-plugin-webkit
)

missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Page tests drive Debian's chromium through playwright-core; never a
# downloaded browser.
if [[ -f "$here/tests/page/package.json" ]]; then
  (cd "$here/tests/page" && if [[ -f package-lock.json ]]; then npm ci --no-audit --no-fund --silent; else npm install --no-audit --no-fund --silent; fi)
fi
echo "setup: done"
