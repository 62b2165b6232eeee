# The totals of a test run, shared by scripts/test.sh and
# scripts/test_windows.sh: source this file, add each runner's log with the
# function for its kind, and print the closing line with tally_report.
# A log without its runner's summary counts as one failure: the runner did
# not get as far as running its tests.

tally_passed=0
tally_failed=0

# Adds N passed and M failed.
tally_add() {
  tally_passed=$((tally_passed + $1))
  tally_failed=$((tally_failed + $2))
}

# A ctest log: "N% tests passed, F tests failed out of T".
tally_ctest() {
  local line f t
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -1)
  if [[ -z $line ]]; then
    echo "tally: no ctest summary in $1" >&2
    tally_add 0 1
    return 1
  fi
  read -r f t < <(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1 \2/' <<<"$line")
  tally_add $((t - f)) "$f"
}

# One count of a node:test log's summary ("# pass N" for `pass`), or
# nothing when the log has none.
node_count() {
  grep -E "^# $2 [0-9]+" "$1" | tail -1 | awk '{print $3}'
}

# A node:test log: "# pass N", "# fail N" and "# cancelled N" (a test that
# ran out of time counts as failed).
tally_node() {
  local p f c
  p=$(node_count "$1" pass)
  f=$(node_count "$1" fail)
  c=$(node_count "$1" cancelled)
  if [[ -z $p || -z $f ]]; then
    echo "tally: no node:test summary in $1" >&2
    tally_add 0 1
    return 1
  fi
  tally_add "$p" $((f + ${c:-0}))
}

# The names of the top-level tests a node:test log reports as failed, one a
# line ("not ok 3 - name" with any " # SKIP"-style directive left off).
node_failed_names() {
  sed -nE 's/^not ok [0-9]+ - (.*)$/\1/p' "$1" | sed -E 's/ # (SKIP|TODO).*$//'
}

# A closing line "<name>: N passed, M failed" of one of our own scripts
# (fuzz.sh, test_windows.sh, the format check).
tally_line() {
  local line
  line=$(grep -E "^$2: [0-9]+ passed, [0-9]+ failed" "$1" | tail -1)
  if [[ -z $line ]]; then
    echo "tally: no \"$2: N passed, M failed\" line in $1" >&2
    tally_add 0 1
    return 1
  fi
  tally_add "$(awk '{print $2}' <<<"$line")" "$(awk '{print $4}' <<<"$line")"
}

# The tests of a ctest log run with --repeat until-pass that failed their
# first attempt and passed a later one, one a line with the first result:
# "name (first attempt: Failed)". ctest writes the first attempt as
# "i/n Test #k: name ....***Failed" and a later one as "    Test #k: name
# ....   Passed".
ctest_second_attempts() {
  awk '
    /^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: / {
      line = $0
      sub(/^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: /, "", line)
      name = line
      sub(/ \.+.*$/, "", name)
      sub(/ +\*\*\*/, "***", line)
      if (line ~ /\*\*\*/) {
        result = line
        sub(/^.*\*\*\*/, "", result)
        sub(/ .*$/, "", result)
        if (!(name in first)) first[name] = result
      } else if (line ~ / Passed /) {
        if (name in first) print name " (first attempt: " first[name] ")"
      }
    }' "$1"
}

# Prints "<name>: N passed, M failed" with the totals.
tally_report() {
  echo "$1: $tally_passed passed, $tally_failed failed"
}
