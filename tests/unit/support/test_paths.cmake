# brenwick_test_visible_path(<variable> <path>)
#
# A path on the build machine as a test program sees it, for paths handed
# to a test at build time (its data, the stand-in programs). A Windows
# program cross-built here runs under Wine, which shows the build machine's
# root as drive Z:, so it gets "Z:" before the path; a root-relative path
# without a drive would depend on the drive of the test's current folder.
# Elsewhere the path stays as it is.
function(brenwick_test_visible_path variable path)
  if(WIN32 AND CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
    set(path "Z:${path}")
  endif()
  set(${variable} "${path}" PARENT_SCOPE)
endfunction()
