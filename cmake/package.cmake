# `cpack -G DEB` in the build directory: a Debian package of what
# `cmake --install` puts in place, under /usr. Its dependencies are not
# listed here: dpkg-shlibdeps (package dpkg-dev) finds them from the
# libraries the binary links (libcurl, RE2, GMP, the C++ runtime).

set(VMFV_PACKAGE_CONTACT "Velmora feed tools <feeds@velmora.tv>"
    CACHE STRING "Maintainer of the Debian package")

# What Debian's policy asks of every package, and lintian checks, in
# /usr/share/doc/vmfeedvalidator (by `cmake --install` too, under its
# prefix): the copyright file and, for a package that is its own upstream
# (native), changelog.gz; beside them the JSON Schema of the json report,
# where the manual page says it is. The changelog's one entry has the date
# of the build, as the manual page has.
string(TIMESTAMP VMFV_BUILD_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(vmfv_changelog ${CMAKE_BINARY_DIR}/docs/changelog)
configure_file(${PROJECT_SOURCE_DIR}/docs/changelog.in ${vmfv_changelog} @ONLY)
add_custom_command(
  OUTPUT ${vmfv_changelog}.gz
  COMMAND ${VMFV_GZIP} -9nkf ${vmfv_changelog}
  DEPENDS ${vmfv_changelog}
  COMMENT "Compressing the changelog")
add_custom_target(vmfv_changelog ALL DEPENDS ${vmfv_changelog}.gz)
add_dependencies(vmfeedvalidator vmfv_changelog)
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright ${vmfv_changelog}.gz ${PROJECT_SOURCE_DIR}/docs/report.schema.json
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vmfeedvalidator)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_CONTACT "${VMFV_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "validator for Velmora Standard VOD Feed Format files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Checks the JSON syntax of a video-on-demand catalogue feed, writes a\n"
    "re-indented copy on request, and validates the feed against its JSON\n"
    "Schema (drafts 4, 6 and 7, remote references over HTTPS). Reports come\n"
    "as a numbered list, compiler-style lines, a grouped summary, a JSON\n"
    "document, GitHub Actions annotations or a JUnit XML test report.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
