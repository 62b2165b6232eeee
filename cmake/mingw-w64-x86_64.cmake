# Cross-compiles Brenwick for 64-bit Windows with Debian's mingw-w64 (the
# posix-threads flavour of g++ 12: C++23, std::thread, std::expected).
#
#   cmake -S . -B build/windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Third-party libraries come only from the MinGW sysroot
# (/usr/x86_64-w64-mingw32, e.g. libz-mingw-w64-dev) and from the prefix that
# scripts/windows_deps.sh fills: BRENWICK_WINDOWS_DEPS (CMake or environment
# variable), by default ~/.cache/brenwick/windows-deps. Host libraries and host
# .pc files are never seen.
#
# The C and C++ runtimes (libgcc, libstdc++, libwinpthread) are linked
# statically, so the programs and DLLs need only Windows' own DLLs.

# This file is also the rules override (CMAKE_USER_MAKE_RULES_OVERRIDE, set
# below): CMake includes it again after its Windows-GNU platform files, which
# make find_library prefer import libraries (libz.dll.a before libz.a). Take
# only archives, as -static does: Windows' own import libraries are archives
# (libkernel32.a, libbcrypt.a, ...), and MSVC-style .lib files stay findable.
if(_brenwick_toolchain_read AND CMAKE_FIND_LIBRARY_SUFFIXES)
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a .lib)
  return()
endif()
set(_brenwick_toolchain_read TRUE)
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_FILE}")

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_brenwick_triplet x86_64-w64-mingw32)
set(_brenwick_sysroot /usr/${_brenwick_triplet})

set(CMAKE_C_COMPILER ${_brenwick_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_brenwick_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_brenwick_triplet}-windres)

# Where the Windows builds of libsodium, libzip, Brotli and GoogleTest live.
if(NOT BRENWICK_WINDOWS_DEPS)
  if(DEFINED ENV{BRENWICK_WINDOWS_DEPS} AND NOT "$ENV{BRENWICK_WINDOWS_DEPS}" STREQUAL "")
    set(BRENWICK_WINDOWS_DEPS "$ENV{BRENWICK_WINDOWS_DEPS}")
  else()
    set(BRENWICK_WINDOWS_DEPS "$ENV{HOME}/.cache/brenwick/windows-deps")
  endif()
endif()
# try_compile projects read this file again; hand them the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRENWICK_WINDOWS_DEPS)

# Headers, libraries and packages only from the sysroot and the deps prefix;
# programs (wine, code generators) from the host.
set(CMAKE_FIND_ROOT_PATH ${_brenwick_sysroot} ${BRENWICK_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (FindPkgConfig) reads only these two folders. The paths inside the
# .pc files are absolute already, so no sysroot rewriting.
set(ENV{PKG_CONFIG_LIBDIR} "${BRENWICK_WINDOWS_DEPS}/lib/pkgconfig:${_brenwick_sysroot}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})

# FindZLIB has its own list of names; the sysroot has libz.a and libz.dll.a.
set(ZLIB_USE_STATIC_LIBS ON)

# -static makes the driver take libgcc, libstdc++ and libwinpthread as
# archives; Windows' import libraries (libkernel32.a, ...) are archives too, so
# system DLLs still link. Libraries of our own that only exist as DLLs must be
# named by full path (imported targets do that).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# g++ 12 with -std=c++23 defines type_info::operator== inline in <typeinfo>; an
# object that does not inline it (any -O0 build) carries its own copy, and
# libstdc++.a's tinfo.o, which a static link always pulls in, has a strong
# definition too: "multiple definition of std::type_info::operator==" (GCC PR
# 110572). Marked always_inline, the inline definition is never emitted as a
# copy: a copy of the header with that one change, in the build folder, comes
# before the compiler's own headers. Nothing happens when the installed header
# does not have the affected definition (C++20 mode never sees it).
execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include/c++/typeinfo
  OUTPUT_VARIABLE _brenwick_typeinfo OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _brenwick_rc ERROR_QUIET)
if(_brenwick_rc EQUAL 0 AND IS_ABSOLUTE "${_brenwick_typeinfo}" AND EXISTS "${_brenwick_typeinfo}")
  file(READ "${_brenwick_typeinfo}" _brenwick_text)
  set(_brenwick_old "  _GLIBCXX23_CONSTEXPR inline bool\n  type_info::operator==")
  string(FIND "${_brenwick_text}" "${_brenwick_old}" _brenwick_at)
  if(NOT _brenwick_at EQUAL -1 AND NOT _brenwick_text MATCHES "__always_inline__[^\n]*\n[^\n]*inline bool\n  type_info::operator==")
    string(REPLACE "${_brenwick_old}"
      "  [[__gnu__::__always_inline__]] _GLIBCXX23_CONSTEXPR inline bool\n  type_info::operator=="
      _brenwick_text "${_brenwick_text}")
    set(_brenwick_fix_dir "${CMAKE_BINARY_DIR}/mingw-libstdc++-fix")
    file(WRITE "${_brenwick_fix_dir}/typeinfo.new" "${_brenwick_text}")
    # Rewrite only on change: every object depends on this header.
    file(COPY_FILE "${_brenwick_fix_dir}/typeinfo.new" "${_brenwick_fix_dir}/typeinfo" ONLY_IF_DIFFERENT)
    file(REMOVE "${_brenwick_fix_dir}/typeinfo.new")
    set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES "${_brenwick_fix_dir}")
  endif()
endif()

# Run the Windows test programs with Wine (gtest_discover_tests, add_test,
# add_custom_command with an executable target), through a script that
# keeps Wine's own processes off the caller's pipes (see the script).
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(BRENWICK_WINE_EXECUTABLE NAMES wine wine64 NO_CMAKE_FIND_ROOT_PATH)
  if(BRENWICK_WINE_EXECUTABLE)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        "${CMAKE_CURRENT_LIST_DIR}/../scripts/run_under_wine.sh;${BRENWICK_WINE_EXECUTABLE}")
  endif()
endif()
