#!/usr/bin/env bash
# 100,000 host log lines from 4 threads, with the log file off and on.
# Uses the built bench program from $BUILD_DIR (default build/dev).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${BUILD_DIR:-$root/build/dev}"
exec "$build_dir/bench/log_file/log_file_bench"
