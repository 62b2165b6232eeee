#!/usr/bin/env bash
# Builds the third-party C and C++ libraries of the Windows build (libsodium,
# libzip, Brotli, {fmt}, spdlog, GoogleTest) as static MinGW-w64 libraries from Debian's own
# source packages, into one prefix:
#
#   ${BRENWICK_WINDOWS_DEPS:-$HOME/.cache/brenwick/windows-deps}
#
# cmake/mingw-w64-x86_64.cmake finds them there. zlib is Debian's
# libz-mingw-w64-dev. For the tests only, it also builds the ICU that
# Windows 10 carries as its system's icu.dll (Wine has none): one DLL, with
# its data inside and its C functions under unversioned names, in
# "<prefix>/system32". Nothing links against it, and the program never
# ships it: the tests' build copies it into the Wine prefix's system folder,
# the one place the program loads icu.dll from (tests/unit/CMakeLists.txt). A stamp in the prefix holds a hash of this script and of
# the toolchain file: when it matches, the script does nothing. Sources are
# unpacked and built in "<prefix>-work", which is removed after success and
# kept (with a log per library) after a failure.
set -euo pipefail
shopt -s inherit_errexit

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
toolchain="$here/cmake/mingw-w64-x86_64.cmake"
prefix="${BRENWICK_WINDOWS_DEPS:-$HOME/.cache/brenwick/windows-deps}"
prefix="${prefix%/}"
work="$prefix-work"
stamp="$prefix/.brenwick-windows-deps"
triplet=x86_64-w64-mingw32

say() { echo "windows-deps: $*"; }
die() { echo "windows-deps: error: $*" >&2; exit 1; }

[[ -f "$toolchain" ]] || die "toolchain file $toolchain is missing"
[[ "$prefix" == /* ]] || die "BRENWICK_WINDOWS_DEPS must be an absolute path (got '$prefix')"

hash="$(cat "${BASH_SOURCE[0]}" "$toolchain" | sha256sum | cut -d' ' -f1)"
up_to_date() { [[ -f "$stamp" && "$(<"$stamp")" == "$hash" ]]; }
up_to_date && exit 0

# One build at a time per prefix (two test runs may start together).
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
up_to_date && exit 0

# Never empty a folder this script did not make.
if [[ -d "$prefix" && ! -f "$stamp" ]] && [[ -n "$(ls -A "$prefix")" ]]; then
  die "$prefix is not empty and has no $(basename "$stamp"); refusing to replace it"
fi

as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)

# --- Debian packages ---------------------------------------------------------

build_packages=(
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev autoconf automake libtool
  cmake ninja-build pkg-config
)
missing=()
for p in "${build_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Source packages: a deb-src twin of the bookworm entry of debian.sources.
src_list=/etc/apt/sources.list.d/brenwick-deb-src.sources
have_deb_src() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] && grep -qE '^[[:space:]]*deb-src[[:space:]].*[[:space:]]bookworm[[:space:]].*main' "$f" && return 0
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] && awk -v RS= '
      /(^|\n)Types:[^\n]*deb-src/ && /(^|\n)Suites:([^\n]* )?bookworm( |\n|$)/ &&
      /(^|\n)Components:([^\n]* )?main( |\n|$)/ && !/(^|\n)Enabled: *no/ { found = 1 }
      END { exit !found }' "$f" && return 0
  done
  return 1
}
need_update=0
if ! have_deb_src; then
  debian_sources=/etc/apt/sources.list.d/debian.sources
  [[ -f "$debian_sources" ]] || die "no deb-src entry for bookworm and no $debian_sources to copy one from"
  # The deb paragraph whose Suites name bookworm itself (not only -security).
  entry="$(awk -v RS= '/(^|\n)Types:[^\n]*deb/ && /(^|\n)Suites:([^\n]* )?bookworm( |\n|$)/ { print; exit }' "$debian_sources")"
  [[ -n "$entry" ]] || die "no bookworm entry in $debian_sources"
  say "adding $src_list"
  printf '%s\n' "$entry" | sed -e 's/^Types:.*/Types: deb-src/' -e '/^#/d' |
    "${as_root[@]}" tee "$src_list" >/dev/null
  need_update=1
fi
apt_wait=(-o DPkg::Lock::Timeout=600)
if ((need_update)) || ((${#missing[@]})) || ! apt-cache showsrc libsodium 2>/dev/null | grep -q '^Package:'; then
  say "apt-get update"
  "${as_root[@]}" apt-get "${apt_wait[@]}" update -qq
fi
if ((${#missing[@]})); then
  say "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- Building ----------------------------------------------------------------

current_log=""
on_exit() {
  local rc=$?
  ((rc == 0)) && return
  if [[ -n "$current_log" && -f "$current_log" ]]; then
    echo "windows-deps: error: the last lines of $current_log:" >&2
    tail -n 30 "$current_log" >&2
  fi
  echo "windows-deps: error: failed (exit $rc); the work folder $work is kept" >&2
}
trap on_exit EXIT

rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
echo incomplete >"$stamp"

export CC=$triplet-gcc-posix CXX=$triplet-g++-posix
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:/usr/$triplet/lib/pkgconfig" PKG_CONFIG_PATH=""
parallel=2

# fetch NAME: unpacks Debian's source package NAME (with Debian's patches)
# into $work/NAME-VERSION and prints that folder.
fetch() {
  (cd "$work" && apt-get source -qq "$1" >&2)
  local dir
  dir="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$1-[0-9]*" | head -n 1)"
  [[ -n "$dir" ]] || die "apt-get source $1 unpacked nothing"
  echo "$dir"
}

# cmake_configure SRC BUILD [options...]: configures for Windows with the
# toolchain file, static libraries, installing into the prefix.
cmake_configure() {
  local src=$1 build=$2
  shift 2
  cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBRENWICK_WINDOWS_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF "$@"
}

# cmake_build SRC BUILD [options...]: configure, build, install.
cmake_build() {
  cmake_configure "$@"
  nice cmake --build "$2" --parallel "$parallel"
  cmake --install "$2"
}

# The prefix holds static libraries only, so a plain `pkg-config --libs` (and
# CMake's pkg_check_modules IMPORTED_TARGET, which uses it) must name their
# dependencies too: fold Libs.private into Libs, Requires.private into Requires.
fold_private_pc() {
  local pc
  for pc in "$prefix"/lib/pkgconfig/*.pc; do
    awk '
      /^Libs\.private:/ { sub(/^Libs\.private:[ \t]*/, ""); libs = libs " " $0; next }
      /^Requires\.private:/ { sub(/^Requires\.private:[ \t]*/, ""); reqs = reqs (reqs == "" ? "" : ", ") $0; next }
      { line[++n] = $0 }
      END {
        for (i = 1; i <= n; i++) {
          l = line[i]
          if (l ~ /^Libs:/ && libs != "") { l = l libs }
          if (l ~ /^Requires:/ && reqs != "") { l = l ", " reqs; reqs_done = 1 }
          print l
        }
        if (reqs != "" && !reqs_done) { print "Requires: " reqs }
      }' "$pc" >"$pc.new"
    mv "$pc.new" "$pc"
  done
}

version_of() { basename "$1" | sed 's/^[^-]*-//'; }

build_libsodium() {
  local src
  src="$(fetch libsodium)"
  cd "$src"
  [[ -x configure ]] || ./autogen.sh -s
  ./configure --host=$triplet --prefix="$prefix" --disable-shared --enable-static
  nice make -j"$parallel"
  make install
  # The library is static: say so to every consumer. (Only MSVC-style
  # compilers would otherwise see dllimport declarations; g++ links either way.)
  sed -i 's/^Cflags: .*/& -DSODIUM_STATIC/' "$prefix/lib/pkgconfig/libsodium.pc"
  rm -f "$prefix"/lib/libsodium.la
  built_version="$(version_of "$src")"
}

build_libzip() {
  local src
  src="$(fetch libzip)"
  # Compression: zlib only. Encryption (WinZip AES): Windows' own BCrypt.
  cmake_build "$src" "$work/libzip-build" \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  # The static libzip::zip target links ZLIB::ZLIB, which libzip's package
  # file leaves to the caller to define.
  local config="$prefix/lib/cmake/libzip/libzip-config.cmake"
  grep -q '^find_dependency(ZLIB)' "$config" ||
    sed -i 's|^include("${CMAKE_CURRENT_LIST_DIR}/libzip-targets.cmake")|include(CMakeFindDependencyMacro)\nfind_dependency(ZLIB)\n&|' "$config"
  grep -q '^find_dependency(ZLIB)' "$config" || die "could not add find_dependency(ZLIB) to $config"
  grep -q '^#define ZIP_STATIC' "$prefix/include/zipconf.h" || die "zipconf.h does not define ZIP_STATIC"
  built_version="$(version_of "$src")"
}

build_brotli() {
  local src build="$work/brotli-build" part
  src="$(fetch brotli)"
  # Brotli's install rules always add its DLLs and brotli.exe, and call the
  # archives libbrotli*-static.a: build and install just the archives, under
  # the names its .pc files link (-lbrotlidec, -lbrotlicommon, ...).
  cmake_configure "$src" "$build" -DBROTLI_DISABLE_TESTS=ON
  nice cmake --build "$build" --parallel "$parallel" \
    --target brotlicommon-static brotlidec-static brotlienc-static
  install -d "$prefix/include/brotli" "$prefix/lib/pkgconfig"
  install -m 644 "$src"/c/include/brotli/*.h "$prefix/include/brotli/"
  for part in common dec enc; do
    install -m 644 "$build/libbrotli$part-static.a" "$prefix/lib/libbrotli$part.a"
    install -m 644 "$build/libbrotli$part.pc" "$prefix/lib/pkgconfig/"
  done
  built_version="$(version_of "$src")"
}

build_fmtlib() {
  local src
  src="$(fetch fmtlib)"
  cmake_build "$src" "$work/fmtlib-build" -DFMT_DOC=OFF -DFMT_TEST=OFF
  built_version="$(version_of "$src")"
}

# spdlog as Debian builds it (the compiled library over the separate {fmt}),
# with file names taken as UTF-16 (a user's profile folder may have any
# name) and its files not inherited by the processes the program starts.
build_spdlog() {
  local src
  src="$(fetch spdlog)"
  cmake_build "$src" "$work/spdlog-build" \
    -DSPDLOG_FMT_EXTERNAL=ON -DSPDLOG_BUILD_SHARED=OFF -DSPDLOG_WCHAR_FILENAMES=ON \
    -DSPDLOG_PREVENT_CHILD_FD=ON -DSPDLOG_BUILD_EXAMPLE=OFF -DSPDLOG_BUILD_TESTS=OFF \
    -DSPDLOG_BUILD_BENCH=OFF -DSPDLOG_INSTALL=ON
  built_version="$(version_of "$src")"
}

build_googletest() {
  local src
  src="$(fetch googletest)"
  cmake_build "$src" "$work/googletest-build" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON
  built_version="$(version_of "$src")"
}

# ICU as Windows' own icu.dll: the common and i18n libraries and the data in
# one DLL that exports ICU's C functions (its C++ classes and its internal
# uprv_/ucln_/umtx_ functions are not Windows' API either) under their plain
# names (--disable-renaming: uidna_openUTS46, not uidna_openUTS46_72).
# ICU's cross build runs ICU's own tools on this machine: a native build of
# the same source makes them first (its libraries and tools only; the data
# is Debian's prebuilt archive in the source, which the tools repackage).
build_icu() {
  local src native="$work/icu-native" cross="$work/icu-cross" jobs
  jobs="$(nproc)"
  src="$(fetch icu)"
  mkdir -p "$native" "$cross"
  (cd "$native" && "$src/source/configure" --disable-tests --disable-samples --disable-extras \
    --disable-icuio --disable-layoutex CC=gcc CXX=g++)
  nice make -C "$native" -j"$jobs" DATASUBDIR=
  (cd "$cross" && "$src/source/configure" --host=$triplet --with-cross-build="$native" \
    --enable-static --disable-shared --with-data-packaging=static --disable-renaming \
    --disable-tests --disable-samples --disable-extras --disable-tools --disable-icuio \
    --disable-layoutex CFLAGS=-O2 CXXFLAGS=-O2)
  nice make -C "$cross" -j"$jobs"
  local lib="$cross/lib" def="$cross/icu.def"
  {
    echo "LIBRARY icu.dll"
    echo "EXPORTS"
    $triplet-nm -g --defined-only "$lib/libsicuin.a" "$lib/libsicuuc.a" |
      awk '$2 == "T" && $3 ~ /^[uU]/ && $3 !~ /^(uprv|ucln|umtx)_/ { print "  " $3 }' | sort -u
  } >"$def"
  # -static: the C and C++ runtimes inside, as for the program itself.
  $CXX -shared -static -s -o "$cross/icu.dll" "$def" \
    -Wl,--whole-archive "$lib/libsicuin.a" "$lib/libsicuuc.a" -Wl,--no-whole-archive \
    "$lib/sicudt.a"
  install -D -m 644 "$cross/icu.dll" "$prefix/system32/icu.dll"
  built_version="$(version_of "$src")"
}

total_start=$SECONDS
for lib in libsodium libzip brotli fmtlib spdlog googletest icu; do
  start=$SECONDS
  current_log="$work/$lib.log"
  built_version=""
  "build_$lib" >"$current_log" 2>&1
  current_log=""
  cd "$work"
  say "$lib $built_version built in $((SECONDS - start)) s"
done

current_log="$work/check.log"
{
  fold_private_pc
  for f in lib/libsodium.a lib/libzip.a lib/libbrotlicommon.a lib/libbrotlidec.a \
    lib/libbrotlienc.a lib/libgtest.a lib/libgtest_main.a lib/libgmock.a lib/libgmock_main.a \
    lib/libfmt.a lib/libspdlog.a lib/cmake/spdlog/spdlogConfig.cmake \
    lib/cmake/libzip/libzip-config.cmake lib/cmake/GTest/GTestConfig.cmake system32/icu.dll; do
    [[ -f "$prefix/$f" ]] || die "$prefix/$f was not installed"
  done
  # Nothing in the prefix may want a DLL (the tests' system icu.dll is
  # apart, and nothing links against it).
  if ls "$prefix"/bin/*.dll "$prefix"/lib/*.dll.a >/dev/null 2>&1; then
    die "the prefix holds DLLs or import libraries"
  fi
  # The functions the program looks up in Windows' icu.dll, by those names.
  icu_exports="$($triplet-objdump -p "$prefix/system32/icu.dll")"
  for f in uidna_openUTS46 uidna_nameToASCII_UTF8 u_charType; do
    grep -qw "$f" <<<"$icu_exports" || die "icu.dll does not export $f"
  done
  pkg-config --cflags libsodium | grep -q -- -DSODIUM_STATIC || die "libsodium.pc lacks -DSODIUM_STATIC"
  pkg-config --libs libzip libbrotlidec libbrotlienc
} >"$current_log" 2>&1
current_log=""

cd /
rm -rf "$work"
echo "$hash" >"$stamp"
say "all built in $((SECONDS - total_start)) s into $prefix"
