#!/bin/sh
# Runs the update benchmark from an existing build (builds nothing).
# Usage: bench/update/run.sh [size in MB] [runs]; BUILD_DIR defaults to build/dev.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${BUILD_DIR:-build/dev}
case $build_dir in /*) ;; *) build_dir=$root/$build_dir ;; esac
bench=$build_dir/bench/update/update_bench
if [ ! -x "$bench" ]; then
  echo "update: $bench not built (build the update_bench target first)" >&2
  exit 1
fi
exec "$bench" "$@"
