#!/usr/bin/env bash
# codesign.sh FILE...
#
# Signs Windows programs, libraries and installers in place with an
# Authenticode signature (SHA-256), so that Windows (SmartScreen, antivirus
# heuristics, the "unknown publisher" prompt) sees who made them. The
# certificate and key come from the environment, never from the
# repository:
#
#   BRENWICK_CODESIGN_CERT        the code-signing certificate, with its chain (PEM)
#   BRENWICK_CODESIGN_KEY         its private key (PEM)
#   BRENWICK_CODESIGN_KEY_PASSWORD_FILE   optional: a file holding the key's password
#   BRENWICK_CODESIGN_TIMESTAMP_URL       optional: an RFC 3161 time-stamping address,
#                                  so that the signature outlives the certificate
#
# Used by windows_installer.sh for the program's files and, through NSIS's
# finalize hooks, for the installer and its uninstaller.
set -euo pipefail
fail() { echo "codesign.sh: $*" >&2; exit 1; }

cert=${BRENWICK_CODESIGN_CERT:-}
key=${BRENWICK_CODESIGN_KEY:-}
[[ -n $cert && -n $key ]] || fail "BRENWICK_CODESIGN_CERT and BRENWICK_CODESIGN_KEY must name the certificate and its key"
[[ -r $cert ]] || fail "cannot read the certificate \"$cert\""
[[ -r $key ]] || fail "cannot read the key \"$key\""
command -v osslsigncode >/dev/null || fail "osslsigncode not found (Debian package osslsigncode)"

options=(-certs "$cert" -key "$key" -h sha256 -n "브렌윅" -i "https://www.velmora.net/")
if [[ -n ${BRENWICK_CODESIGN_KEY_PASSWORD_FILE:-} ]]; then
  options+=(-readpass "$BRENWICK_CODESIGN_KEY_PASSWORD_FILE")
fi
if [[ -n ${BRENWICK_CODESIGN_TIMESTAMP_URL:-} ]]; then
  options+=(-ts "$BRENWICK_CODESIGN_TIMESTAMP_URL")
fi

for file in "$@"; do
  [[ -f $file ]] || fail "no file \"$file\""
  signed="$file.signing"
  rm -f "$signed"
  osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >/dev/null ||
    { rm -f "$signed"; fail "osslsigncode could not sign \"$file\""; }
  mv -f "$signed" "$file"
done
