#!/usr/bin/env bash
# with_squid.sh COMMAND [ARGS...]
#
# Runs COMMAND (ctest on the Windows build, under Wine) beside three squid
# proxies on 127.0.0.1, the kinds a school's network puts in the way: one
# that lets every request through, one that asks for an NTLM sign-in
# (squid's ntlm_fake_auth, which takes any user's handshake) and one that
# asks for Basic only (basic_ncsa_auth over a password file no client is
# given). Exports for COMMAND:
#   BRENWICK_SQUID_OPEN_PROXY    host:port of the proxy without sign-in
#   BRENWICK_SQUID_NTLM_PROXY    host:port of the NTLM proxy
#   BRENWICK_SQUID_BASIC_PROXY   host:port of the Basic-only proxy
#   BRENWICK_SQUID_FOLDER        the folder (as Wine sees it, Z:\...) with
#       each proxy's access log (open.log, ntlm.log, basic.log), which a
#       test reads to tell a request that went through a proxy from one
#       that did not, and www\, which a plain http server serves at
#   BRENWICK_SQUID_FILES_URL     http://127.0.0.1:PORT, for the automatic
#       configuration scripts the tests write there
# Stops them all after COMMAND and exits with its status.
set -euo pipefail
if [[ $# -lt 1 ]]; then
  echo "usage: with_squid.sh COMMAND [ARGS...]" >&2
  exit 2
fi
squid=${BRENWICK_SQUID:-/usr/sbin/squid}
helpers=${BRENWICK_SQUID_HELPERS:-/usr/lib/squid}

folder=$(mktemp -d "${TMPDIR:-/tmp}/brenwick-squid.XXXXXX")
mkdir "$folder/www"
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$folder"
}
trap stop EXIT

# A port nobody listens on now (the kernel's pick, released at once).
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# squid started as root runs as its own user ("proxy"), which must be able
# to write its logs here; the test under Wine reads them.
chmod 0777 "$folder"
# Basic: a user the tests never know the password of.
printf 'teacher:%s\n' "$(openssl passwd -apr1 "$(head -c 12 /dev/urandom | base64)")" \
  >"$folder/passwd"
chmod 0644 "$folder/passwd"

# start_squid NAME PORT SIGN_IN_LINES...
start_squid() {
  local name=$1 port=$2
  shift 2
  {
    echo "http_port 127.0.0.1:$port"
    echo "pid_filename $folder/$name.pid"
    echo "access_log stdio:$folder/$name.log"
    echo "cache_log $folder/$name-cache.log"
    echo "cache_store_log none"
    echo "coredump_dir $folder"
    echo "cache deny all"
    echo "cache_mem 4 MB"
    # Names come from /etc/hosts (localhost); nothing asks a DNS server.
    echo "dns_nameservers 127.0.0.1"
    echo "shutdown_lifetime 0 seconds"
    printf '%s\n' "$@"
  } >"$folder/$name.conf"
  # -N: in the foreground, so it ends with this script; -n: a service name
  # of its own, so the three instances' shared memory does not collide.
  "$squid" -N -f "$folder/$name.conf" -n "brenwick${name}$$" \
    >"$folder/$name-stdout.log" 2>&1 </dev/null &
  pids+=($!)
}

open_port=$(free_port)
start_squid open "$open_port" "http_access allow localhost" "http_access deny all"
ntlm_port=$(free_port)
start_squid ntlm "$ntlm_port" \
  "auth_param ntlm program $helpers/ntlm_fake_auth" "auth_param ntlm children 2" \
  "acl signed_in proxy_auth REQUIRED" "http_access allow signed_in" "http_access deny all"
basic_port=$(free_port)
start_squid basic "$basic_port" \
  "auth_param basic program $helpers/basic_ncsa_auth $folder/passwd" \
  "auth_param basic children 2" "auth_param basic realm brenwick" \
  "acl signed_in proxy_auth REQUIRED" "http_access allow signed_in" "http_access deny all"
files_port=$(free_port)
python3 -m http.server --bind 127.0.0.1 --directory "$folder/www" "$files_port" \
  >"$folder/files.log" 2>&1 </dev/null &
pids+=($!)

for port in "$open_port" "$ntlm_port" "$basic_port" "$files_port"; do
  for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "with_squid.sh: nothing listens on port $port:" >&2
    tail -n 20 "$folder"/*-cache.log "$folder"/*-stdout.log "$folder/files.log" >&2 || true
    exit 1
  fi
done

export BRENWICK_SQUID_OPEN_PROXY="127.0.0.1:$open_port"
export BRENWICK_SQUID_NTLM_PROXY="127.0.0.1:$ntlm_port"
export BRENWICK_SQUID_BASIC_PROXY="127.0.0.1:$basic_port"
export BRENWICK_SQUID_FILES_URL="http://127.0.0.1:$files_port"
# Wine shows this machine's root as drive Z: (see scripts/test_windows.sh).
real=$(realpath "$folder")
export BRENWICK_SQUID_FOLDER="Z:${real//\//\\}"
set +e
"$@"
status=$?
set -e
if [[ $status -ne 0 ]]; then
  echo "with_squid.sh: the command failed ($status); the proxies' logs end:" >&2
  tail -n 10 "$folder"/open.log "$folder"/ntlm.log "$folder"/basic.log >&2 2>/dev/null || true
fi
exit $status
