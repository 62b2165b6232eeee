#!/usr/bin/env bash
# Builds the `fuzz` preset and runs every libFuzzer target in turn for
# SECONDS_PER_TARGET seconds (default 60), starting from its seed corpus.
# The corpus is copied to build/fuzz/work/<target>/ first, so what the run
# adds stays out of the repository; findings (crash-, leak-, timeout-, oom-
# files) land in build/fuzz/findings/<target>/.
#
# Prints one line per target, "fuzz <target>: N executions, M findings",
# then "fuzz: P passed, F failed"; exits non-zero when any target found
# something or could not run.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: scripts/fuzz.sh [SECONDS_PER_TARGET]" >&2
  exit 2
fi

# BRENWICK_BUILD_JOBS limits the build's parallel jobs (ninja's default else).
cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz ${BRENWICK_BUILD_JOBS:+-j "$BRENWICK_BUILD_JOBS"} || exit 1

build="$root/build/fuzz"
work="$build/work"
findings="$build/findings"
logs="$build/logs"
mkdir -p "$logs"

passed=0
failed=0
for source in fuzz/*.cpp; do
  name="$(basename "$source" .cpp)"
  program="$build/fuzz/fuzz_$name"
  if [[ ! -x "$program" ]]; then
    echo "fuzz $name: no program at $program"
    failed=$((failed + 1))
    continue
  fi
  rm -rf "${work:?}/$name" "${findings:?}/$name"
  mkdir -p "$work/$name" "$findings/$name"
  if [[ -d "fuzz/corpus/$name" ]]; then
    cp -R "fuzz/corpus/$name/." "$work/$name/"
  fi
  log="$logs/$name.log"
  # One input may take at most 10 s and 2 GiB; leaks count as findings.
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/$name/" "$work/$name" >"$log" 2>&1
  rc=$?
  executions=$(grep -E '^stat::number_of_executed_units:' "$log" | tail -1 | awk '{print $2}')
  found=$(find "$findings/$name" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
            -o -name 'oom-*' \) | sort)
  count=0
  [[ -n "$found" ]] && count=$(wc -l <<<"$found")
  echo "fuzz $name: ${executions:-0} executions, $count findings"
  if ((count > 0 || rc != 0)); then
    failed=$((failed + 1))
    [[ -n "$found" ]] && sed 's/^/  /' <<<"$found"
    ((count == 0)) && echo "  exit status $rc without a finding; see $log"
    grep -m1 -E '^(==[0-9]+==ERROR|SUMMARY|property failed)' "$log" | sed 's/^/  /'
  else
    passed=$((passed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
((failed == 0))
