# The build a benchmark measures, for the benchmarks' run scripts: source
# this file and call bench_build TARGET... Peers are optimised programs, so
# by default ours is too: the `bench` preset (RelWithDebInfo, the stand-in's
# service settings) in $BENCH_BUILD_DIR (default build/bench), configured
# when missing and brought up to date for TARGETs. BUILD_DIR names another
# build to measure as it is (nothing is built there). Either way the
# benchmark says on standard error which build it used and its type.

bench_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# The CMAKE_BUILD_TYPE of the build in folder $1, or "unknown".
bench_build_type() {
  local type
  type=$(sed -nE 's/^CMAKE_BUILD_TYPE:[A-Z]+=(.*)$/\1/p' "$1/CMakeCache.txt" 2>/dev/null)
  echo "${type:-unknown}"
}

# Sets bench_build_dir to the build to measure, building TARGETs in the
# bench build first; fails when that build fails.
bench_build() {
  local type
  if [[ -n ${BUILD_DIR:-} ]]; then
    bench_build_dir=$(realpath -m "$BUILD_DIR")
    type=$(bench_build_type "$bench_build_dir")
    echo "bench: measuring the build in $bench_build_dir ($type, from BUILD_DIR; nothing built)" >&2
    case $type in
      Release | RelWithDebInfo | MinSizeRel) ;;
      *) echo "bench: warning: $type is not an optimised build; its figures do not compare with the optimised peers" >&2 ;;
    esac
    return 0
  fi
  bench_build_dir=$(realpath -m "${BENCH_BUILD_DIR:-$bench_root/build/bench}")
  (cd "$bench_root" && cmake --preset bench -B "$bench_build_dir" >/dev/null) || return 1
  cmake --build "$bench_build_dir" --target "$@" >/dev/null || {
    echo "bench: building $* in $bench_build_dir failed" >&2
    return 1
  }
  echo "bench: measuring the build in $bench_build_dir ($(bench_build_type "$bench_build_dir"), the bench preset)" >&2
}
