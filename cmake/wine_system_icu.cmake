# The Windows tests' stand-in for the system's icu.dll under Wine.
#
# Windows 10 carries ICU as System32\icu.dll, and the program loads it from
# the system folder only (common/win32/unicode_icu.cpp); Wine has none, so
# without this the cases that need ICU (international host names, Unicode
# categories) would skip. scripts/windows_deps.sh builds one such DLL into
# the deps prefix's system32 folder; here it goes into the system folder of
# the Wine prefix the tests run in ($WINEPREFIX, else ~/.wine) as ctest
# reads the tests, before any of them starts. A copy beside the test
# programs would not do: the program must never load an icu.dll from there.
#
# Included from the tests' folder of a cross build that runs its tests with
# Wine; nothing is installed or packaged from here.

set(_brenwick_system_icu "${BRENWICK_WINDOWS_DEPS}/system32/icu.dll")
if(NOT EXISTS "${_brenwick_system_icu}")
  message(STATUS "No ${_brenwick_system_icu} (scripts/windows_deps.sh makes it): "
                 "under Wine the cases that need ICU skip")
  return()
endif()

set(_brenwick_icu_script "${CMAKE_CURRENT_BINARY_DIR}/wine_system_icu_setup.cmake")
file(CONFIGURE OUTPUT "${_brenwick_icu_script}" @ONLY CONTENT [=[
# Written by cmake/wine_system_icu.cmake; ctest runs it as it reads the tests.
if(DEFINED ENV{WINEPREFIX} AND NOT "$ENV{WINEPREFIX}" STREQUAL "")
  set(_wine_prefix "$ENV{WINEPREFIX}")
else()
  set(_wine_prefix "$ENV{HOME}/.wine")
endif()
set(_wine_system "${_wine_prefix}/drive_c/windows/system32")
if(IS_DIRECTORY "${_wine_system}")
  file(COPY_FILE "@_brenwick_system_icu@" "${_wine_system}/icu.dll" ONLY_IF_DIFFERENT)
else()
  # A prefix Wine has yet to make (the first test program makes it): the
  # next run finds its system folder.
  message(STATUS "The Wine prefix ${_wine_prefix} has no system folder yet: "
                 "the cases that need ICU skip in this run")
endif()
]=])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_brenwick_icu_script}")
