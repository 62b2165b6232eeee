# Where each suite that may skip must run: there, a skip is a failure.
# A test skips when what it needs is missing (root for a package, the HTTPS
# fixture, ICU); on a machine that has it the skip would hide that the suite
# never ran, so a run says what it offers (tally_here in scripts/lib/tally.sh)
# and these rules turn such a skip into a failure that names the test.
#
# One rule a line: "<place>|<extended regex>|<why>". The regex is matched
# against "<suite>: <test>: <skip reason>"; the rule applies when the run
# offers <place>.
must_run_rules=(
  'packages|^e2e: the package installs with apt|the Debian package is what Linux users install, and this run can install packages'
  'release|^e2e: .*: no release was made|this run made a release for the end-to-end tests'
  'squid|: squid is not installed|the set-up installed squid, which the proxy tests start as the school'"'"'s proxy'
  'https-fixture|^windows unit: ([a-z_]+/)?winhttp_client\.|the WinHTTP transport is tested against the HTTPS fixture, which this run built'
  'https-fixture|^windows unit: ([a-z_]+/)?winhttp_proxy\.|the WinHTTP proxy cases run against the HTTPS fixture and the squid proxies, which this run started beside it'
  'https-fixture|^windows unit: ([a-z_]+/)?windows_update\.|the whole Windows update runs against the HTTPS fixture, which this run built'
  'wine|^windows unit: .*: .*no ICU \(icu\.dll\)|the test build puts an icu.dll into the system folder of the Wine prefix, as Windows 10 has one; a skip means it did not load'
)

# must_run_here ENTRY PLACE...: prints why ENTRY ("<suite>: <test>:
# <reason>") must run at one of the PLACEs and succeeds, or fails.
must_run_here() {
  local entry=$1 rule place pattern why offered
  shift
  for rule in "${must_run_rules[@]}"; do
    place=${rule%%|*}
    pattern=${rule#*|}
    why=${pattern#*|}
    pattern=${pattern%%|*}
    for offered in "$@"; do
      if [[ $offered == "$place" ]] && grep -qE -- "$pattern" <<<"$entry"; then
        echo "$why"
        return 0
      fi
    done
  done
  return 1
}

# Whether this machine lets the run install Debian packages: root, or a
# user whose sudo asks no password.
can_install_packages() {
  [[ $(id -u) -eq 0 ]] || sudo -n true 2>/dev/null
}
