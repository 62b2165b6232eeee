#!/usr/bin/env bash
# 100,000 host log lines from 4 threads, with the log file off and on.
# Measures the bench build (bench/lib/build.sh says which, and how to
# measure another).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/build.sh"
bench_build log_file_bench
exec "$bench_build_dir/bench/log_file/log_file_bench"
