#!/usr/bin/env bash
# The update benchmark: download and verification of a large signed file,
# against `minisign -V`. Usage: bench/update/run.sh [size in MB] [runs].
# Measures the bench build (bench/lib/build.sh says which, and how to
# measure another).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/build.sh"
bench_build update_bench
bench=$bench_build_dir/bench/update/update_bench
if [[ ! -x $bench ]]; then
  echo "update: $bench not built (build the update_bench target first)" >&2
  exit 1
fi
exec "$bench" "$@"
