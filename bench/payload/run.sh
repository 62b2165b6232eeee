#!/usr/bin/env bash
# Decoding and storing a 20 MB image payload against `base64 -d`.
# Uses the built bench program from $BUILD_DIR (default build/dev).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${BUILD_DIR:-$root/build/dev}"
exec "$build_dir/bench/payload/payload_bench"
