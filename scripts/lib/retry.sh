# One retry for the Windows tests, only where Wine itself caused the
# failure, counted into scripts/lib/tally.sh (source that first).
#
# Under Wine on a loaded machine a program now and then never gets to its
# test (it ends or hangs at start), the run's wineserver ends, or a TLS
# handshake with the fixture fails, and the same test then passes. Such a
# failure gets one more attempt; any other failure counts at once. A test
# that passed at its retry counts as passed and is listed as flaky with its
# first failure, so a race shows in every run's summary.

# Why Wine, not the test, made a unit test fail, judged by what its program
# wrote (its first attempt's output); fails when nothing points at Wine.
wine_cause_unit() {
  if grep -q '^run_under_wine: the Wine prefix had no wineserver running' <<<"$1"; then
    echo "the run's wineserver had ended before this test"
  elif ! grep -q '^\[ RUN      \]' <<<"$1"; then
    echo "the program ended or hung under Wine before its test began"
  elif grep -qiE '(12175|12157|a security error occurred|secure channel)' <<<"$1" &&
    grep -q 'winhttp_client\|winhttp_proxy\|update_flow' <<<"$1"; then
    echo "the TLS handshake with the fixture failed under Wine"
  else
    return 1
  fi
}

# The same for an end-to-end test, judged by its failure's report: Wine's
# loader could not start a program, or the wineserver went away.
wine_cause_e2e() {
  if grep -qE 'wine: (could not|cannot|failed to) ' <<<"$1"; then
    echo "Wine could not start a program"
  elif grep -qE 'wineserver (had ended|is not running|died)' <<<"$1"; then
    echo "the run's wineserver had ended"
  elif grep -qE 'ended with (3221225794|-1073741502|53)\b' <<<"$1"; then
    echo "a program ended at its start under Wine (it never ran our code)"
  elif grep -qE '\(os error 1359\)' <<<"$1"; then
    # ERROR_INTERNAL_ERROR from Wine's CreateProcessW: the child was never
    # made, which Windows does not answer for a valid program and command.
    echo "Wine's CreateProcessW failed with an internal error"
  else
    return 1
  fi
}

# Escapes TEXT for an extended regular expression.
regex_escape() {
  sed -E 's/[][\\.*+?^$(){}|/]/\\&/g' <<<"$1"
}

# Whether ctest log LOG shows test NAME passed.
ctest_passed() {
  awk -v name="$2" '
    /^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: / {
      line = $0
      sub(/^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: /, "", line)
      test = line
      sub(/ \.+.*$/, "", test)
      if (test == name && line ~ / +Passed +[0-9.]+ sec$/) found = 1
    }
    END { exit !found }' "$1"
}

# The first failure of test NAME in the logs LOGBASE.log and
# LOGBASE-output.log: ctest's line for it, then what the program wrote.
ctest_first_failure() {
  local output
  grep -E "Test +#[0-9]+: $(regex_escape "$2") \.+.*\*\*\*" "$1.log" | head -1 | sed -E 's/^ *//; s/ \.{3,}/ .../'
  output=$(ctest_test_output "$1-output.log" "$2")
  echo "${output:-(the program wrote nothing)}"
}

# ctest_with_retry SUITE LOGBASE BUILD_DIR COMMAND...: runs COMMAND (a
# ctest run), keeps its log in LOGBASE.log and every test's output in
# LOGBASE-output.log, counts it, and runs the tests that failed for a Wine
# cause once more (COMMAND -R), which may turn them into flaky passes.
ctest_with_retry() {
  local suite=$1 base=$2 build=$3 name cause i
  shift 3
  "$@" 2>&1 | tee "$base.log"
  cp "$build/Testing/Temporary/LastTest.log" "$base-output.log" 2>/dev/null || : >"$base-output.log"
  local retry=() causes=() failed=()
  mapfile -t failed < <(ctest_listed "$base.log" FAILED)
  for name in "${failed[@]}"; do
    if cause=$(wine_cause_unit "$(ctest_test_output "$base-output.log" "$name")"); then
      retry+=("$name")
      causes+=("$cause")
    else
      echo "$suite: $name failed for a cause of its own: no retry"
    fi
  done
  tally_ctest "$suite" "$base.log" "$base-output.log" || return 0
  ((${#retry[@]} > 0)) || return 0
  echo "== $suite: one more attempt for ${#retry[@]} tests that Wine made fail"
  local pattern=""
  for i in "${!retry[@]}"; do
    echo "  ${retry[$i]}: ${causes[$i]}"
    pattern+="${pattern:+|}$(regex_escape "${retry[$i]}")"
  done
  "$@" -R "^($pattern)\$" 2>&1 | tee "$base-again.log"
  for i in "${!retry[@]}"; do
    if ctest_passed "$base-again.log" "${retry[$i]}"; then
      tally_flaky_pass "$suite" "${retry[$i]}" "failed 1 of 2 attempts (${causes[$i]})" \
        "$(ctest_first_failure "$base" "${retry[$i]}")"
    fi
  done
}

# node_file_with_retry SUITE LOGBASE FILE WHOLE COMMAND...: runs COMMAND
# FILE (a node:test run of one test file), keeps its log in LOGBASE.log,
# and counts its top-level tests by name. A test that failed for a Wine
# cause runs once more: alone, by its name, or, with WHOLE=1 (a file whose
# tests build on each other, where a test alone can only fail), with the
# whole file, when the file's first failure was Wine's; then every test
# counts as the second run found it.
node_file_with_retry() {
  local suite=$1 base=$2 file=$3 whole=$4 result name reason cause
  shift 4
  "$@" "$file" 2>&1 | tee "$base.log"
  if [[ -z $(node_count "$base.log" pass) ]]; then
    echo "tally: no node:test summary in $base.log" >&2
    tally_add 0 1
    return 0
  fi
  local -A first=() final=() reasons=() causes=()
  local order=() retry=() first_failed=""
  while IFS=$'\t' read -r result name reason; do
    order+=("$name")
    first[$name]=$result
    final[$name]=$result
    reasons[$name]=$reason
    if [[ $result == failed ]] && cause=$(wine_cause_e2e "$(node_test_output "$base.log" "$name")"); then
      causes[$name]=$cause
      retry+=("$name")
    fi
  done < <(node_top_level "$base.log")
  if [[ $whole == 1 ]]; then
    for name in "${order[@]}"; do
      [[ ${first[$name]} == failed ]] && { first_failed=$name; break; }
    done
    retry=()
    if [[ -n $first_failed && -n ${causes[$first_failed]:-} ]]; then
      retry=("${order[@]}")
    fi
  fi
  if ((${#retry[@]} > 0)); then
    local args=()
    if [[ $whole == 1 ]]; then
      echo "== $suite: the whole file once more: its first failure was Wine's (${causes[$first_failed]})"
    else
      echo "== $suite: one more attempt for ${#retry[@]} tests that Wine made fail"
      for name in "${retry[@]}"; do
        args+=(--test-name-pattern "^$(regex_escape "$name")\$")
      done
    fi
    "$@" "${args[@]}" "$file" 2>&1 | tee "$base-again.log"
    # A test the retry does not report (it ended early) stays failed.
    local -A retried=()
    for name in "${retry[@]}"; do
      final[$name]=failed
      retried[$name]=1
    done
    while IFS=$'\t' read -r result name reason; do
      if [[ -n ${retried[$name]:-} ]]; then
        final[$name]=$result
        reasons[$name]=$reason
      fi
    done < <(node_top_level "$base-again.log")
  fi
  for name in "${order[@]}"; do
    case ${final[$name]} in
      skipped) tally_skip "$suite" "$name" "${reasons[$name]}" ;;
      failed)
        tally_add 0 1
        tally_failure "$suite" "$name"
        ;;
      passed)
        if [[ ${first[$name]} != failed ]]; then
          tally_add 1 0
        else
          cause=${causes[$name]:-}
          [[ -n $cause ]] || cause="run again with its file after Wine made \"$first_failed\" fail"
          tally_add 0 1
          tally_flaky_pass "$suite" "$name" "failed 1 of 2 attempts ($cause)" \
            "$(node_test_output "$base.log" "$name")"
        fi
        ;;
    esac
  done
}
