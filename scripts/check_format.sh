#!/usr/bin/env bash
# Checks that every C and C++ file git tracks is formatted as the
# repository's .clang-format says, with Debian's clang-format (the version
# the files were formatted with). Names each file that is not and prints
# "format: N passed, M failed" last; exits non-zero when any is not.
# Fix a file with `clang-format -i FILE`.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

command -v clang-format >/dev/null || { echo "format: clang-format not found (Debian package clang-format)" >&2; exit 1; }
passed=0
failed=0
while IFS= read -r -d '' file; do
  if clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    passed=$((passed + 1))
  else
    echo "format: $file is not formatted (clang-format -i $file)"
    failed=$((failed + 1))
  fi
done < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
echo "format: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
