#!/usr/bin/env bash
# Builds the Windows program with mingw-w64 and runs its tests under Wine:
# the unit tests (ctest, the windows preset) and the end-to-end checks of
# the real program with a stand-in window shell (tests/e2e_windows). One
# Wine prefix and one X display (Wine's windows and window messages need
# one) serve the whole run. Lists every skipped and flaky test and prints
# "windows: N passed, M failed, K skipped" last; exits non-zero when
# anything failed.
#
# Environment: BRENWICK_WINDOWS_BUILD_DIR (default build/windows), the
# windows preset's build folder (and the same name + "-msi-kind" for the program
# of the package's kind); BRENWICK_FIXTURE_BUILD_DIR (default build/dev),
# the dev preset's, where the HTTPS fixture and the service stand-in are
# built.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/lib/tally.sh
source scripts/lib/retry.sh

build=$(realpath -m "${BRENWICK_WINDOWS_BUILD_DIR:-$root/build/windows}")
fixture_build=$(realpath -m "${BRENWICK_FIXTURE_BUILD_DIR:-$root/build/dev}")
bash scripts/windows_deps.sh || exit 1
cmake --preset windows -B "$build" >/dev/null || exit 1
cmake --build "$build" || exit 1
# The HTTPS fixture the Windows HTTP client is tested against runs on this
# machine: the Windows build has no TLS server of its own.
cmake --preset dev -B "$fixture_build" >/dev/null || exit 1
cmake --build "$fixture_build" --target brenwick-https-fixture brenwick-service || exit 1
# The program as the package for managed machines carries it (its updates
# are packages), taking the test release's key from the environment; only
# the program differs from the build above, whose modules it loads: it
# carries that build's id.
msi_build="$build-msi-kind"
build_id=$(sed -nE 's/^BRENWICK_BUILD_ID:[A-Z]+=(.*)$/\1/p' "$build/CMakeCache.txt")
cmake --preset windows -B "$msi_build" -DBRENWICK_INSTALLER_KIND=msi -DBRENWICK_ALLOWS_TEST_OVERRIDES=ON \
  -DBRENWICK_BUILD_ID="$build_id" >/dev/null || exit 1
cmake --build "$msi_build" --target brenwick || exit 1
export BRENWICK_MSI_BUILD_DIR="$msi_build" BRENWICK_FIXTURE_BUILD_DIR="$fixture_build"
fixture="$fixture_build/tools/https_fixture/brenwick-https-fixture"
# Where the fixture is built the tests that need it must run, and every
# test here runs under Wine (scripts/lib/must_run.sh).
tally_here wine https-fixture

logs="$build/test-logs"
mkdir -p "$logs"

# A prefix of its own for every run: tests write to its registry and user
# folders, never to a developer's own Wine setup. No Mono or Gecko: nothing
# here needs them, and their install prompts would wait for a person.
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
# No menu entries of this machine for shortcuts made under Wine: its menu
# builder is switched off, and what it would write goes into the build
# folder anyway.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export XDG_DATA_HOME="$build/wine-xdg/data" XDG_CONFIG_HOME="$build/wine-xdg/config"
# A system locale whose ANSI code page cannot hold Korean (Wine maps C.UTF-8
# to English, code page 1252): Korean paths and arguments must still work,
# since the program keeps UTF-8 inside and UTF-16 at every Windows call.
export LC_ALL=C.UTF-8
rm -rf "$WINEPREFIX"

display_number=$((200 + RANDOM % 300))
while [[ -e /tmp/.X11-unix/X$display_number || -e /tmp/.X$display_number-lock ]]; do
  display_number=$((display_number + 1))
done
export DISPLAY=":$display_number"
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
stop() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb_pid" >/dev/null 2>&1 || true
}
trap stop EXIT
for _ in $(seq 1 100); do
  [[ -e /tmp/.X11-unix/X$display_number ]] && break
  sleep 0.1
done

echo "== windows: preparing the Wine prefix"
# One wineserver for the whole run, its output away from ours: a test
# program's Wine processes would otherwise hold ctest's pipes open and each
# test would wait for them.
wineserver -p >/dev/null 2>&1 </dev/null
wine wineboot --init >/dev/null 2>&1 </dev/null
# The tests write Windows paths as "Z:" + the Linux path: the prefix must
# show this machine's root as drive Z:, as every new prefix does.
if [[ $(readlink "$WINEPREFIX/dosdevices/z:") != / ]]; then
  echo "windows: the Wine prefix does not map drive Z: to /" >&2
  exit 1
fi
# Wine links the user's Desktop, Documents, Downloads and the like to this
# machine's home folder; an installer's desktop shortcut would land there.
# Folders of the prefix's own keep every test inside it.
for link in "$WINEPREFIX/drive_c/users/$(id -un)"/*; do
  if [[ -L $link ]]; then
    rm "$link"
    mkdir "$link"
  fi
done

echo "== windows: unit tests (Wine)"
# A test that Wine made fail (scripts/lib/retry.sh: it never got to its
# test, the wineserver had ended, a TLS handshake with the fixture failed)
# runs once more and, should it pass then, counts as passed and is listed as
# flaky with its first failure; any other failure counts at once. A test
# that hangs ends at the preset's 120 s limit; each program is stopped 10 s
# before that, so its output reaches the log (scripts/run_under_wine.sh,
# the build's emulator, which also starts a new persistent wineserver
# should the one above have ended, and says so).
# The windows test preset's options, spelled out: a preset always tests its
# own folder.
export BRENWICK_WINE_KEEP_SERVER=1 BRENWICK_WINE_RUN_TIMEOUT=110
# Beside the fixture, three squid proxies (open, NTLM, Basic-only) for the
# proxy cases (tools/squid_fixture/with_squid.sh names them).
ctest_with_retry "windows unit" "$logs/unit" "$build" \
  bash tools/https_fixture/with_fixture.sh "$fixture" "$build/tools/https_fixture/trust_root.exe" \
  bash tools/squid_fixture/with_squid.sh \
  ctest --test-dir "$build" --output-on-failure --timeout 120 -j2

echo "== windows: end-to-end tests (Wine)"
# The same persistent wineserver for them; a new one if it has ended.
if wineserver -p >/dev/null 2>&1 </dev/null; then
  echo "windows: the wineserver had ended during the unit tests; started a new one"
fi
# One file at a time, counted by file and test name. A test that Wine
# made fail runs once more by its name; in a file whose tests build on each
# other (the installer's: set-up, the shipped updater, the installed copy;
# the MSI package's and its update's: the packages built first, the
# installed product) a
# test alone could only fail, so the whole file runs again instead.
whole_file_reruns=(installer.test.mjs msi.test.mjs msi_update.test.mjs)
export BUILD_DIR="$build"
for file in tests/e2e_windows/*.test.mjs; do
  name=$(basename "$file")
  whole=0
  [[ " ${whole_file_reruns[*]} " == *" $name "* ]] && whole=1
  node_file_with_retry "windows e2e $name" "$logs/e2e-${name%.test.mjs}" "$file" "$whole" \
    node --test --test-concurrency=1 --test-timeout=300000
done

tally_report windows
