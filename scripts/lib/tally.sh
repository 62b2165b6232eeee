# The totals of a test run, shared by scripts/test.sh and
# scripts/test_windows.sh: source this file, say what the run offers with
# tally_here, add each runner's log with the function for its kind, and
# print the closing lines with tally_report.
#
# Every test counts once: passed, failed or skipped. A failed test is
# named in the closing lists. A skipped test is
# listed by name with its reason; one that must run where this run is
# (scripts/lib/must_run.sh) counts as failed instead, and is named. A test
# that passed only at its retry (scripts/lib/retry.sh) counts as passed and
# is listed as flaky with its first failure's output. A log without its
# runner's summary counts as one failure: the runner did not get as far as
# running its tests.

tally_lib_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$tally_lib_dir/must_run.sh"

tally_passed=0
tally_failed=0
tally_skipped=0
tally_failures=()      # "<suite>: <test>"
tally_skips=()         # "<suite>: <test>: <reason>"
tally_must_run=()      # "<suite>: <test>: <reason> (<why it must run here>)"
tally_flaky=()         # "<suite>: <test>: <what the retry was for>"
tally_flaky_output=()  # each flaky test's first failure, beside tally_flaky
tally_places=()        # what this run offers (see must_run.sh)

# Adds N passed, M failed and (optionally) K skipped.
tally_add() {
  tally_passed=$((tally_passed + $1))
  tally_failed=$((tally_failed + $2))
  tally_skipped=$((tally_skipped + ${3:-0}))
}

# Declares what this run offers, the places of must_run.sh: "packages"
# (it can install Debian packages), "release" (it made a release),
# "wine", "https-fixture" (the Windows tests' HTTPS fixture is built).
tally_here() {
  tally_places+=("$@")
}

# Names a failed test (already counted) in the closing lists.
tally_failure() {
  tally_failures+=("$1: $2")
}

# Counts one skipped test: listed with its reason, or, when a rule of
# must_run.sh says it must run where this run is, counted as failed.
tally_skip() {
  local entry="$1: $2: $3" why
  if why=$(must_run_here "$entry" "${tally_places[@]}"); then
    tally_failed=$((tally_failed + 1))
    tally_must_run+=("$entry ($why)")
  else
    tally_skipped=$((tally_skipped + 1))
    tally_skips+=("$entry")
  fi
}

# Counts a test that failed at its first attempt and passed at its retry
# as passed, and lists it as flaky: tally_flaky_pass SUITE NAME WHY OUTPUT.
tally_flaky_pass() {
  local i
  for i in "${!tally_failures[@]}"; do
    [[ ${tally_failures[$i]} == "$1: $2" ]] && unset 'tally_failures[i]'
  done
  tally_failures=("${tally_failures[@]}")
  tally_add 1 -1
  tally_flaky+=("$1: $2: $3")
  tally_flaky_output+=("$4")
}

# The summary line "N% tests passed, F tests failed out of T" of a ctest
# log, as "F T", or nothing.
ctest_summary() {
  grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -1 |
    sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1 \2/'
}

# The tests a ctest log lists under "The following tests FAILED:" (or,
# with "did not run", the skipped ones), one name a line.
ctest_listed() {
  local heading=${2:-FAILED}
  awk -v heading="The following tests $heading:" -v kind="${3:-}" '
    index($0, heading) == 1 { on = 1; next }
    on && /^\t/ {
      line = $0
      sub(/^[ \t]*[0-9]+ - /, "", line)
      result = line
      sub(/ \([^)]*\)$/, "", line)
      sub(/^.* \(/, "", result)
      sub(/\)$/, "", result)
      if (kind == "" || result == kind) print line
      next
    }
    on { on = 0 }' "$1"
}

# What test NAME wrote in a ctest output log (a copy of
# Testing/Temporary/LastTest.log): its first attempt's output.
ctest_test_output() {
  awk -v name="$2" '
    $0 ~ /^[0-9]+\/[0-9]+ Test: / {
      line = $0
      sub(/^[0-9]+\/[0-9]+ Test: /, "", line)
      here = (line == name && !done)
      next
    }
    here && /^Output:$/ { getline; out = 1; next }
    here && out && /^<end of output>$/ { out = 0; here = 0; done = 1; next }
    here && out { print }' "$1" 2>/dev/null
}

# The reason a GoogleTest program gave for a skip: the lines between
# "file:line: Skipped" and "[  SKIPPED ]", joined.
gtest_skip_reason() {
  local reason
  reason=$(awk '/: Skipped$/ { on = 1; next } /^\[  SKIPPED \]/ { on = 0 } on' <<<"$1" |
    paste -sd ' ' -)
  echo "${reason:-no reason given}"
}

# A ctest log: tally_ctest SUITE LOG OUTPUT_LOG. ctest counts a skipped
# test among the passed ones; here it is counted and listed as skipped,
# with the reason its program printed (from OUTPUT_LOG).
tally_ctest() {
  local summary f t name skipped=()
  summary=$(ctest_summary "$2")
  if [[ -z $summary ]]; then
    echo "tally: no ctest summary in $2" >&2
    tally_add 0 1
    return 1
  fi
  read -r f t <<<"$summary"
  mapfile -t skipped < <(ctest_listed "$2" "did not run" Skipped)
  tally_add $((t - f - ${#skipped[@]})) "$f"
  while IFS= read -r name; do
    [[ -n $name ]] && tally_failure "$1" "$name"
  done < <(ctest_listed "$2" FAILED)
  for name in "${skipped[@]}"; do
    tally_skip "$1" "$name" "$(gtest_skip_reason "$(ctest_test_output "$3" "$name")")"
  done
}

# One count of a node:test log's summary ("# pass N" for `pass`), or
# nothing when the log has none.
node_count() {
  grep -E "^# $2 [0-9]+" "$1" | tail -1 | awk '{print $3}'
}

# The skipped (or to-do) tests of a node:test log, one a line as
# "<name>\t<reason>"; a subtest is named "<parent> > <name>".
node_skipped() {
  awk '
    /^ *# Subtest: / {
      depth = match($0, /[^ ]/) - 1
      name = $0
      sub(/^ *# Subtest: /, "", name)
      parents[int(depth / 4)] = name
      next
    }
    /^ *(not )?ok [0-9]+ - .* # (SKIP|TODO)/ {
      depth = int((match($0, /[^ ]/) - 1) / 4)
      line = $0
      sub(/^ *(not )?ok [0-9]+ - /, "", line)
      reason = line
      sub(/ # (SKIP|TODO).*$/, "", line)
      todo = (reason ~ / # TODO/)
      sub(/^.* # (SKIP|TODO) ?/, "", reason)
      if (todo) reason = "to do: " reason
      full = line
      for (d = depth - 1; d >= 0; d--) full = parents[d] " > " full
      print full "\t" (reason == "" ? "no reason given" : reason)
    }' "$1"
}

# A node:test log: tally_node SUITE LOG. "# pass N", "# fail N" and
# "# cancelled N" (a test that ran out of time counts as failed); each
# skipped or to-do test is listed (or, when it must run here, failed).
tally_node() {
  local p f c name reason
  p=$(node_count "$2" pass)
  f=$(node_count "$2" fail)
  c=$(node_count "$2" cancelled)
  if [[ -z $p || -z $f ]]; then
    echo "tally: no node:test summary in $2" >&2
    tally_add 0 1
    return 1
  fi
  tally_add "$p" $((f + ${c:-0}))
  while IFS= read -r name; do
    [[ -n $name ]] && tally_failure "$1" "$name"
  done < <(node_failed_names "$2")
  while IFS=$'\t' read -r name reason; do
    tally_skip "$1" "$name" "$reason"
  done < <(node_skipped "$2")
}

# The top-level tests of a node:test log, one a line as
# "<result>\t<name>" with result passed, failed or skipped, and for a
# skipped one "\t<reason>": what a test file's counts are made of, by
# name, subtests included in their test.
node_top_level() {
  sed -nE 's/^(not ok|ok) [0-9]+ - (.*)$/\1\t\2/p' "$1" | awk -F'\t' '{
    name = $2
    if ($1 == "ok" && name ~ / # (SKIP|TODO)/) {
      reason = name
      sub(/ # (SKIP|TODO).*$/, "", name)
      sub(/^.* # (SKIP|TODO) ?/, "", reason)
      print "skipped\t" name "\t" (reason == "" ? "no reason given" : reason)
    } else {
      sub(/ # (SKIP|TODO).*$/, "", name)
      print ($1 == "ok" ? "passed" : "failed") "\t" name
    }
  }'
}

# The names of the top-level tests a node:test log reports as failed.
node_failed_names() {
  node_top_level "$1" | awk -F'\t' '$1 == "failed" { print $2 }'
}

# What a node:test log says about top-level test NAME: from its "not ok"
# (or "ok") line to the next top-level test.
node_test_output() {
  awk -v name="$2" '
    /^(not )?ok [0-9]+ - / {
      line = $0
      sub(/^(not )?ok [0-9]+ - /, "", line)
      sub(/ # (SKIP|TODO).*$/, "", line)
      on = (line == name); if (on) { print; next }
    }
    on && /^(# Subtest: |# tests |[0-9]+\.\.[0-9]+$)/ { on = 0 }
    on' "$1"
}

# A closing line "<name>: N passed, M failed[, K skipped]" of one of our
# own scripts (fuzz.sh, test_windows.sh, the format check); with LIST, the
# skipped, must-run and flaky tests it listed before it are listed here
# again (already counted in its line).
tally_line() {
  local line p f s
  line=$(grep -E "^$2: [0-9]+ passed, [0-9]+ failed" "$1" | tail -1)
  if [[ -z $line ]]; then
    echo "tally: no \"$2: N passed, M failed\" line in $1" >&2
    tally_add 0 1
    return 1
  fi
  read -r p f s < <(sed -E 's/^[^:]+: ([0-9]+) passed, ([0-9]+) failed(, ([0-9]+) skipped)?.*/\1 \2 \4/' <<<"$line")
  tally_add "$p" "$f" "${s:-0}"
  if [[ ${3:-} == list ]]; then
    tally_import_lists "$1" "$2"
  fi
  return 0
}

# Takes the lists of a report of tally_report LABEL in LOG into this run's.
tally_import_lists() {
  local kind entry output="" in_flaky=0
  while IFS= read -r line; do
    if [[ $line == "    | "* && $in_flaky == 1 ]]; then
      output+="${line#    | }"$'\n'
      continue
    fi
    if ((in_flaky)); then
      tally_flaky_output+=("$output")
      in_flaky=0
    fi
    kind=${line%%: *}
    entry=${line#*: }
    case $kind in
      skipped) tally_skips+=("$entry") ;;
      failed) tally_failures+=("$entry") ;;
      "must run here") tally_must_run+=("$entry") ;;
      flaky)
        tally_flaky+=("$entry")
        output=""
        in_flaky=1
        ;;
    esac
  done < <(awk -v head="== $2: what ran and what did not" '
    $0 == head { buf = ""; on = 1; next }
    on { buf = buf $0 "\n" }
    END { printf "%s", buf }' "$1")
  ((in_flaky)) && tally_flaky_output+=("$output")
  return 0
}

# Prints what ran and what did not, then the closing line
# "<label>: N passed, M failed, K skipped" (the run's last line); returns
# non-zero when anything failed.
tally_report() {
  local i
  echo "== $1: what ran and what did not"
  echo "$1 totals: ${#tally_skips[@]} skipped, ${#tally_must_run[@]} skipped where they must run" \
    "(counted as failed), ${#tally_flaky[@]} flaky (passed only at their retry)"
  for i in "${tally_failures[@]}"; do echo "failed: $i"; done
  for i in "${tally_skips[@]}"; do echo "skipped: $i"; done
  for i in "${tally_must_run[@]}"; do echo "must run here: $i"; done
  for i in "${!tally_flaky[@]}"; do
    echo "flaky: ${tally_flaky[$i]}"
    printf '%s\n' "${tally_flaky_output[$i]%$'\n'}" | head -40 | sed 's/^/    | /'
  done
  echo "$1: $tally_passed passed, $tally_failed failed, $tally_skipped skipped"
  ((tally_failed == 0))
}
