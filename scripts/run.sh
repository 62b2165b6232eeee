#!/usr/bin/env bash
# Sets up, builds the demo, starts the local service stand-in and the
# launcher, and stops the stand-in when the launcher closes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
state="$HOME/.local/state/brenwick-service"
build="$root/build/demo"

cmake --preset demo >/dev/null
cmake --build "$build" --target brenwick-service
# The stand-in makes its certificate authority and its update signing key
# once; the demo build trusts that authority and is built with that key.
"$build/tools/service_stand_in/brenwick-service" --state-dir "$state" --prepare-only >/dev/null
cmake --preset demo -DBRENWICK_UPDATE_PUBKEY="$(cat "$state/update-pubkey.txt")" >/dev/null
cmake --build "$build" --target brenwick

log="$build/service.log"
"$build/tools/service_stand_in/brenwick-service" --state-dir "$state" >"$log" 2>&1 &
service=$!
trap 'kill "$service" 2>/dev/null || true; wait "$service" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  grep -q '^service ready' "$log" && break
  kill -0 "$service" 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.1
done
grep -q '^service ready' "$log" || { echo "the service stand-in did not start"; cat "$log"; exit 1; }

echo "service stand-in: https://localhost:47801 (login) and https://localhost:47802 (content); its log: $log"
"$build/brenwick" "$@"
