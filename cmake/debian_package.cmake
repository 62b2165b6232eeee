# The Debian package: the program and its modules in /usr/lib/brenwick
# (they are loaded from the program's own folder), /usr/bin/brenwick, the
# desktop entry that also handles the program's URL scheme, the logo in the
# hicolor icon theme, and README.Debian on the log folder and --diagnose. `cpack -G DEB` in a build folder writes
# brenwick_<version>_<arch>.deb; scripts/release.sh does it for a release.
include_guard(GLOBAL)

set(brenwick_package_dir lib/brenwick)

install(TARGETS brenwick RUNTIME DESTINATION ${brenwick_package_dir})
install(TARGETS brenwick_shell_gtk brenwick_updater_module LIBRARY DESTINATION ${brenwick_package_dir})

# /usr/bin/brenwick: a relative link to the program in its folder.
set(brenwick_link ${CMAKE_CURRENT_BINARY_DIR}/package/bin/brenwick)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/package/bin)
file(CREATE_LINK ../${brenwick_package_dir}/brenwick ${brenwick_link} SYMBOLIC)
install(FILES ${brenwick_link} DESTINATION bin)

# The desktop entry is named after the program, not after the identifier:
# the program itself writes <identifier>.desktop (hidden, the scheme only)
# into the user's applications folder, which must not hide this one.
install(FILES ${PROJECT_SOURCE_DIR}/installer/linux/brenwick.desktop DESTINATION share/applications)

# Where the log files are and how to make a diagnostic report.
install(FILES ${PROJECT_SOURCE_DIR}/installer/linux/README.Debian DESTINATION share/doc/brenwick)

# The logo in the sizes the hicolor theme lists most often.
set(brenwick_icon_sizes 16 24 32 48 64 128 256)
set(brenwick_icons)
foreach(size ${brenwick_icon_sizes})
  set(icon ${CMAKE_CURRENT_BINARY_DIR}/package/icons/${size}/brenwick.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/package/icons/${size}
    COMMAND brenwick-icon-writer --png ${size} ${icon}
    DEPENDS brenwick-icon-writer
    COMMENT "Writing the ${size} pixel icon")
  list(APPEND brenwick_icons ${icon})
  install(FILES ${icon} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(brenwick_package_icons ALL DEPENDS ${brenwick_icons})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brenwick)
set(CPACK_PACKAGE_VERSION ${BRENWICK_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "브렌윅 (Brenwick): class preparation tools for preschool teachers")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop launcher for preschool and kindergarten teachers' class-preparation tools: one\nembedded web page in a WebKitGTK window, with printing, clipboard, saving and sharing,\nlogins through quillo:// links, and signed updates.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmora <brenwick@velmora.net>")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${BRENWICK_MAIN_HOST}/")
# The libraries the program and its modules link, found by dpkg-shlibdeps;
# the ICU the program loads at first use (common/posix/unicode_icu.cpp), of
# the version it was built with; xdg-utils for opening addresses, folders
# and downloaded updates with the desktop's handlers.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libicu${BRENWICK_ICU_MAJOR_VERSION}, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
# The package carries no debugging symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
