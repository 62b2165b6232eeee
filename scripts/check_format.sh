#!/usr/bin/env bash
# Checks that every C and C++ file git tracks is formatted as the
# repository's .clang-format says, with Debian's clang-format (the version
# the files were formatted with). Names each file that is not, and prints
# the check as one result last ("format: 1 passed, 0 failed", or 0 and 1);
# exits non-zero when any file is not formatted.
# Fix a file with `clang-format -i FILE`.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

command -v clang-format >/dev/null || { echo "format: clang-format not found (Debian package clang-format)" >&2; exit 1; }
checked=0
unformatted=0
while IFS= read -r -d '' file; do
  checked=$((checked + 1))
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "format: $file is not formatted (clang-format -i $file)"
    unformatted=$((unformatted + 1))
  fi
done < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
echo "format: $checked files checked, $unformatted not formatted"
if [[ $unformatted -eq 0 ]]; then
  echo "format: 1 passed, 0 failed"
else
  echo "format: 0 passed, 1 failed"
  exit 1
fi
