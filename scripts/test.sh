#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests (ctest), the page tests
# (Playwright + Debian chromium) and the end-to-end tests (the real program
# under Xvfb), then the Windows build and its tests under Wine
# (scripts/test_windows.sh). Exits non-zero when any test fails.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh || exit 1
cmake --preset dev >/dev/null || exit 1
cmake --build --preset dev || exit 1

logs="$root/build/dev/test-logs"
mkdir -p "$logs"
passed=0
failed=0
status=0

# Adds a node:test run's "# pass N" / "# fail N" to the totals.
count_node() {
  local p f
  p=$(grep -E '^# pass [0-9]+' "$1" | tail -1 | awk '{print $3}')
  f=$(grep -E '^# fail [0-9]+' "$1" | tail -1 | awk '{print $3}')
  passed=$((passed + ${p:-0}))
  failed=$((failed + ${f:-0}))
}

# Adds a ctest run's "N tests failed out of M" to the totals; returns
# non-zero when the log has no such line.
count_ctest() {
  local total f t
  total=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1 \2/')
  [[ -n "$total" ]] || return 1
  read -r f t <<<"$total"
  passed=$((passed + t - f))
  failed=$((failed + f))
}

echo "== unit tests"
ctest --preset dev -j2 2>&1 | tee "$logs/unit.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
count_ctest "$logs/unit.log"

echo "== page tests"
(cd tests/page && npm test) 2>&1 | tee "$logs/page.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
count_node "$logs/page.log"

echo "== release for the end-to-end tests"
# The next version's release, made by the release command as a maintainer
# would make it, signed with a key made for this run: the end-to-end tests
# install its Debian package and update the running program to it.
release_work="$root/build/dev/release-test"
rm -rf "$release_work"
mkdir -p "$release_work/key"
current=$(sed -nE 's/^project\(brenwick VERSION ([0-9]+)\.([0-9]+)\.([0-9]+).*/\1.\2.\3/p' CMakeLists.txt)
next="${current%.*}.$((${current##*.} + 1))"
if minisign -G -W -f -p "$release_work/key/release.pub" -s "$release_work/key/release.key" >/dev/null &&
  BRENWICK_SIGNING_KEY_FILE="$release_work/key/release.key" bash scripts/release.sh "$next" \
    --platforms linux --base-url https://localhost:47802/releases --out "$release_work/out" \
    --notes "Release made by the test run" \
    -- -DBRENWICK_UPDATE_PUBKEY="$(base64 -w0 "$release_work/key/release.pub")" 2>&1 | tee "$logs/release.log"; then
  export BRENWICK_RELEASE_DIR="$release_work/out" BRENWICK_RELEASE_PUBKEY_FILE="$release_work/key/release.pub"
else
  echo "release: the release command failed (see $logs/release.log)"
  status=1
  failed=$((failed + 1))
fi

echo "== end-to-end tests"
BUILD_DIR="$root/build/dev" node --test --test-concurrency=1 tests/e2e/ 2>&1 | tee "$logs/e2e.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
count_node "$logs/e2e.log"

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
if cmake --preset asan >/dev/null && cmake --build --preset asan 2>&1 | tee "$logs/asan-build.log" | tail -3; then
  ctest --preset asan -j2 2>&1 | tee "$logs/asan.log"
  [[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
  if ! count_ctest "$logs/asan.log"; then
    echo "asan: no tests ran (see $logs/asan.log)"
    failed=$((failed + 1))
  fi
else
  echo "asan: the build failed (see $logs/asan-build.log)"
  status=1
  failed=$((failed + 1))
fi

echo "== fuzz targets, ${BRENWICK_FUZZ_SECONDS:-10} s each"
bash scripts/fuzz.sh "${BRENWICK_FUZZ_SECONDS:-10}" 2>&1 | tee "$logs/fuzz.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
fuzz=$(grep -E '^fuzz: [0-9]+ passed, [0-9]+ failed' "$logs/fuzz.log" | tail -1)
if [[ -n "$fuzz" ]]; then
  # A target with a finding counts as one failure.
  passed=$((passed + $(awk '{print $2}' <<<"$fuzz")))
  failed=$((failed + $(awk '{print $4}' <<<"$fuzz")))
else
  echo "fuzz: no target ran (see $logs/fuzz.log)"
  failed=$((failed + 1))
fi

echo "== windows build and tests"
bash scripts/test_windows.sh 2>&1 | tee "$logs/windows.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
windows=$(grep -E '^windows: [0-9]+ passed, [0-9]+ failed' "$logs/windows.log" | tail -1)
if [[ -n "$windows" ]]; then
  passed=$((passed + $(awk '{print $2}' <<<"$windows")))
  failed=$((failed + $(awk '{print $4}' <<<"$windows")))
else
  # No tally: the Windows build or its set-up failed before any test ran.
  echo "windows: no tests ran (see $logs/windows.log)"
  failed=$((failed + 1))
fi

echo "all: $passed passed, $failed failed"
exit $status
