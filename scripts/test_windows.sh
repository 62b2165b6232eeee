#!/usr/bin/env bash
# Builds the Windows program with mingw-w64 and runs its tests under Wine:
# the unit tests (ctest, the windows preset) and the end-to-end checks of
# the real program with a stand-in window shell (tests/e2e_windows). One
# Wine prefix and one X display (Wine's windows and window messages need
# one) serve the whole run. Prints "windows: N passed, M failed" last;
# exits non-zero when anything failed.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/lib/tally.sh

bash scripts/windows_deps.sh || exit 1
cmake --preset windows >/dev/null || exit 1
cmake --build --preset windows || exit 1
# The HTTPS fixture the Windows HTTP client is tested against runs on this
# machine: the Windows build has no TLS server of its own.
cmake --preset dev >/dev/null || exit 1
cmake --build --preset dev --target brenwick-https-fixture || exit 1
fixture="$root/build/dev/tools/https_fixture/brenwick-https-fixture"

build="$root/build/windows"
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
export XDG_DATA_HOME="$root/build/windows/wine-xdg/data" XDG_CONFIG_HOME="$root/build/windows/wine-xdg/config"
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

status=0

echo "== windows: unit tests (Wine)"
# A test that fails runs once more before it counts as failed: under Wine,
# on a loaded machine, a program now and then ends at start or a TLS
# handshake with the fixture fails, which the same test then passes. A
# real fault fails both times; the log shows every attempt. A test that
# hangs there (a thread or process that never starts) ends at the preset's
# 120 s limit and runs again; each program is stopped 10 s before that, so
# its output reaches the log (scripts/run_under_wine.sh, the build's
# emulator, which also starts a new persistent wineserver should the one
# above have ended, and says so).
BRENWICK_WINE_KEEP_SERVER=1 BRENWICK_WINE_RUN_TIMEOUT=110 \
  bash tools/https_fixture/with_fixture.sh "$fixture" "$build/tools/https_fixture/trust_root.exe" \
  ctest --preset windows -j2 --repeat until-pass:2 2>&1 | tee "$logs/unit.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
tally_ctest "$logs/unit.log" || status=1
retried=$(ctest_second_attempts "$logs/unit.log")
if [[ -n $retried ]]; then
  echo "== windows: unit tests that passed only at their second attempt"
  sed 's/^/  /' <<<"$retried"
else
  echo "== windows: every unit test passed at its first attempt"
fi

echo "== windows: end-to-end tests (Wine)"
# The same persistent wineserver for them; a new one if it has ended.
if wineserver -p >/dev/null 2>&1 </dev/null; then
  echo "windows: the wineserver had ended during the unit tests; started a new one"
fi
# As with the unit tests, a test that fails runs once more, by its name,
# before it counts as failed; its first attempt stays in the log.
BUILD_DIR="$build" node --test --test-concurrency=1 --test-timeout=300000 tests/e2e_windows/ 2>&1 | tee "$logs/e2e.log"
first_status=${PIPESTATUS[0]}
mapfile -t failed_names < <(node_failed_names "$logs/e2e.log")
if [[ $first_status -eq 0 || ${#failed_names[@]} -eq 0 ]]; then
  [[ $first_status -eq 0 ]] || status=1
  tally_node "$logs/e2e.log" || status=1
else
  echo "== windows: end-to-end tests that failed, their second attempt"
  patterns=()
  for name in "${failed_names[@]}"; do
    echo "  $name"
    patterns+=(--test-name-pattern "^$(sed -E 's/[][\\.*+?^$(){}|/]/\\&/g' <<<"$name")\$")
  done
  BUILD_DIR="$build" node --test --test-concurrency=1 --test-timeout=300000 "${patterns[@]}" tests/e2e_windows/ 2>&1 | tee "$logs/e2e-again.log"
  again_passed=$(node_count "$logs/e2e-again.log" pass)
  first_passed=$(node_count "$logs/e2e.log" pass)
  again_passed=${again_passed:-0}
  tally_add $((${first_passed:-0} + again_passed)) $((${#failed_names[@]} - again_passed))
  (( again_passed == ${#failed_names[@]} )) || status=1
fi

tally_report windows
exit $status
