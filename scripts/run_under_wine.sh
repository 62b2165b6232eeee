#!/usr/bin/env bash
# run_under_wine.sh WINE PROGRAM [ARGS...]
#
# Runs one Windows program of the cross-compiled build with WINE (the
# build's emulator: ctest runs every Windows test through it, and
# gtest_discover_tests lists the tests through it) and exits with the
# program's status, after printing what it wrote.
#
# The program writes into a file, not into the pipe the caller gave it.
# A Wine program that finds no wineserver for its prefix starts one, and
# that first program also starts Wine's own processes (services.exe,
# winedevice.exe, plugplay.exe, explorer.exe...): each of them keeps the
# program's standard error open for as long as the prefix is in use. On a
# pipe, ctest then waits for them, not for the test, until its time limit,
# and the test's retry the same way. A file keeps nobody waiting.
#
# Environment:
#   BRENWICK_WINE_KEEP_SERVER=1   when the prefix has no wineserver (it
#       ended or crashed since the run began), start a persistent one with
#       its output sent elsewhere before the program, and say so
#       (scripts/test_windows.sh sets it; a developer's own prefix is left
#       as Wine keeps it).
#   BRENWICK_WINE_RUN_TIMEOUT=S   end the program after S seconds, print
#       what it wrote until then and exit 124: below ctest's own limit, a
#       hang's output still reaches the log.
set -uo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: run_under_wine.sh WINE PROGRAM [ARGS...]" >&2
  exit 2
fi
wine=$1
shift

if [[ ${BRENWICK_WINE_KEEP_SERVER:-} == 1 ]]; then
  # Exits with 2 at once when the prefix's wineserver is running.
  if wineserver -p </dev/null >/dev/null 2>&1; then
    echo "run_under_wine: the Wine prefix had no wineserver running; started a new one"
  fi
fi

output=$(mktemp "${TMPDIR:-/tmp}/brenwick-wine-output.XXXXXX") || exit 1
trap 'rm -f "$output"' EXIT
limit=${BRENWICK_WINE_RUN_TIMEOUT:-}
if [[ -n $limit ]]; then
  timeout --kill-after=5 "$limit" "$wine" "$@" >"$output" 2>&1
else
  "$wine" "$@" >"$output" 2>&1
fi
status=$?
cat "$output"
if [[ -n $limit && ($status -eq 124 || $status -eq 137) ]]; then
  echo "run_under_wine: $1 did not end within $limit s and was stopped"
  status=124
fi
exit $status
