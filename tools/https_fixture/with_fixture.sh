#!/usr/bin/env bash
# with_fixture.sh FIXTURE TRUST_ROOT_EXE COMMAND [ARGS...]
#
# Runs COMMAND (typically ctest on the Windows build, under Wine) beside the
# HTTPS fixture: starts FIXTURE (brenwick-https-fixture, a program of the
# build machine) in a fresh folder, adds its authority to the current
# user's Root store of the Wine prefix in WINEPREFIX with TRUST_ROOT_EXE,
# exports BRENWICK_HTTPS_FIXTURE_URL, BRENWICK_HTTPS_FIXTURE_UNTRUSTED_URL
# and BRENWICK_HTTPS_FIXTURE_CA for COMMAND, and stops the fixture after it
# by closing the fixture's standard input and takes the authority out of
# the Root store again. Exits with COMMAND's status.
#
# Start a persistent wineserver with its output sent elsewhere first (as
# scripts/test_windows.sh does): one started by a Wine program would hold
# this script's output open after it ends.
set -euo pipefail
if [[ $# -lt 3 ]]; then
  echo "usage: with_fixture.sh FIXTURE TRUST_ROOT_EXE COMMAND [ARGS...]" >&2
  exit 2
fi
fixture=$1
trust_root=$2
shift 2

folder=$(mktemp -d "${TMPDIR:-/tmp}/brenwick-https-fixture.XXXXXX")
# The fixture reads a FIFO that only this script writes to; no child may
# inherit that end (a wineserver started by a child would keep it open, and
# the fixture with it), so every command below closes it.
mkfifo "$folder/stdin"
"$fixture" "$folder" <"$folder/stdin" >"$folder/fixture.log" 2>&1 &
fixture_pid=$!
exec {to_fixture}>"$folder/stdin"
ca=
stop() {
  exec {to_fixture}>&-
  wait "$fixture_pid" 2>/dev/null || true
  # The prefix may be a developer's own: leave no throwaway authority there.
  [[ -z $ca ]] || wine "$trust_root" --remove "$ca" </dev/null >/dev/null 2>&1 || true
  rm -rf "$folder"
}
trap stop EXIT

for _ in $(seq 1 300); do
  [[ -s $folder/address && -s $folder/untrusted_address ]] && break
  if ! kill -0 "$fixture_pid" 2>/dev/null; then
    echo "with_fixture.sh: the fixture did not start:" >&2
    cat "$folder/fixture.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [[ ! -s $folder/address ]]; then
  echo "with_fixture.sh: the fixture gave no address" >&2
  exit 1
fi

# Wine shows this machine's root as drive Z: (see scripts/test_windows.sh).
ca_path=$(realpath "$folder/ca.pem")
ca="Z:${ca_path//\//\\}"
wine "$trust_root" "$ca" </dev/null {to_fixture}>&-
export BRENWICK_HTTPS_FIXTURE_URL BRENWICK_HTTPS_FIXTURE_UNTRUSTED_URL BRENWICK_HTTPS_FIXTURE_CA
BRENWICK_HTTPS_FIXTURE_URL=$(<"$folder/address")
BRENWICK_HTTPS_FIXTURE_UNTRUSTED_URL=$(<"$folder/untrusted_address")
BRENWICK_HTTPS_FIXTURE_CA=$ca
set +e
"$@" {to_fixture}>&-
status=$?
set -e
if [[ $status -ne 0 ]]; then
  # What the fixture saw, for a failure that involved it.
  echo "with_fixture.sh: the command failed ($status); the fixture's log ends:" >&2
  tail -n 40 "$folder/fixture.log" >&2 || true
fi
exit $status
