#!/usr/bin/env bash
# Sets up, builds and runs every test: the format check, unit tests
# (ctest), the page tests (Playwright + Debian chromium) and the end-to-end
# tests (the real program under Xvfb), then the unit tests under the
# sanitizers, the fuzz targets for a short while, and the Windows build and
# its tests under Wine (scripts/test_windows.sh). Prints each phase's time,
# every skipped test with its reason and every flaky one with its first
# failure, and "all: N passed, M failed, K skipped" last; exits non-zero
# when any test fails, or skips where it must run (scripts/lib/must_run.sh).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/lib/tally.sh

started=$SECONDS
phase_started=$SECONDS
phase_name=""
phase_times=()
# Starts the next phase, closing the one before it with its time.
phase() {
  if [[ -n $phase_name ]]; then
    phase_times+=("$(printf '%-44s %5d s' "$phase_name" $((SECONDS - phase_started)))")
  fi
  phase_name=$1
  phase_started=$SECONDS
  [[ -n $1 ]] && echo "== $1"
}

phase "set-up and the development build"
bash scripts/setup.sh || exit 1
cmake --preset dev >/dev/null || exit 1
cmake --build --preset dev || exit 1

logs="$root/build/dev/test-logs"
mkdir -p "$logs"
status=0
# The package test must run wherever this run can install packages.
can_install_packages && tally_here packages
# The set-up installed squid, so the proxy tests must not skip for want of it.
tally_here squid

phase "format check"
bash scripts/check_format.sh 2>&1 | tee "$logs/format.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
tally_line "$logs/format.log" format

phase "unit tests"
ctest --preset dev -j2 2>&1 | tee "$logs/unit.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
# Every test's output, for the reasons of the skipped ones.
cp build/dev/Testing/Temporary/LastTest.log "$logs/unit-output.log"
tally_ctest unit "$logs/unit.log" "$logs/unit-output.log" || status=1

phase "page tests"
(cd tests/page && npm test) 2>&1 | tee "$logs/page.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
tally_node page "$logs/page.log" || status=1

phase "release for the end-to-end tests"
# The next version's release, made by the release command as a maintainer
# would make it, signed with a key made for this run: the end-to-end tests
# install its Debian package and update the running program to it.
release_work="$root/build/dev/release-test"
rm -rf "$release_work"
mkdir -p "$release_work/key"
current=$(sed -nE 's/^BRENWICK_VERSION:STRING=(.*)$/\1/p' build/dev/CMakeCache.txt)
next="${current%.*}.$((${current##*.} + 1))"
if minisign -G -W -f -p "$release_work/key/release.pub" -s "$release_work/key/release.key" >/dev/null &&
  BRENWICK_SIGNING_KEY_FILE="$release_work/key/release.key" bash scripts/release.sh "$next" \
    --test-release --platforms linux --base-url https://localhost:47802/releases --out "$release_work/out" \
    --notes "Release made by the test run" \
    -- -DBRENWICK_UPDATE_PUBKEY="$(base64 -w0 "$release_work/key/release.pub")" 2>&1 | tee "$logs/release.log"; then
  export BRENWICK_RELEASE_DIR="$release_work/out" BRENWICK_RELEASE_PUBKEY_FILE="$release_work/key/release.pub"
  tally_here release
else
  echo "release: the release command failed (see $logs/release.log)"
  status=1
  tally_add 0 1
fi

phase "end-to-end tests"
BUILD_DIR="$root/build/dev" node --test --test-concurrency=1 --test-timeout=300000 tests/e2e/ 2>&1 | tee "$logs/e2e.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
tally_node e2e "$logs/e2e.log" || status=1

phase "unit tests under ASan and UBSan (with build)"
if cmake --preset asan >/dev/null && cmake --build --preset asan 2>&1 | tee "$logs/asan-build.log" | tail -3 &&
  [[ ${PIPESTATUS[0]} -eq 0 ]]; then
  ctest --preset asan -j2 2>&1 | tee "$logs/asan.log"
  [[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
  cp build/asan/Testing/Temporary/LastTest.log "$logs/asan-output.log"
  tally_ctest asan "$logs/asan.log" "$logs/asan-output.log" || status=1
else
  echo "asan: the build failed (see $logs/asan-build.log)"
  status=1
  tally_add 0 1
fi

phase "fuzz targets, ${BRENWICK_FUZZ_SECONDS:-10} s each (with build)"
bash scripts/fuzz.sh "${BRENWICK_FUZZ_SECONDS:-10}" 2>&1 | tee "$logs/fuzz.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
# A target with a finding counts as one failure.
tally_line "$logs/fuzz.log" fuzz || status=1

phase "windows build and tests"
bash scripts/test_windows.sh 2>&1 | tee "$logs/windows.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
# No tally: the Windows build or its set-up failed before any test ran.
# Its skipped, must-run and flaky tests are listed again below.
tally_line "$logs/windows.log" windows list || status=1

phase ""
echo "== time by phase"
printf '%s\n' "${phase_times[@]}"
printf '%-44s %5d s\n' "all" $((SECONDS - started))
tally_report all || status=1
exit $status
