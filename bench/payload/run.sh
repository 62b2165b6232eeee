#!/usr/bin/env bash
# Decoding and storing a 20 MB image payload against `base64 -d`, both as
# processes reading the payload from a file and writing the image to one.
# Measures the bench build (bench/lib/build.sh says which, and how to
# measure another).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/build.sh"
bench_build payload_bench
exec "$bench_build_dir/bench/payload/payload_bench"
