# `cpack -G DEB` in the build directory: a Debian package of what
# `cmake --install` puts in place, under /usr. Its dependencies are not
# listed here: dpkg-shlibdeps (package dpkg-dev) finds them from the
# libraries the binary links (libcurl, RE2, GMP, the C++ runtime).

set(VMFV_PACKAGE_CONTACT "Velmora feed tools <feeds@velmora.tv>"
    CACHE STRING "Maintainer of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vmfeedvalidator)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_CONTACT "${VMFV_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "validator for Velmora Standard VOD Feed Format files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Checks the JSON syntax of a video-on-demand catalogue feed, writes a\n"
    "re-indented copy on request, and validates the feed against its JSON\n"
    "Schema (drafts 4, 6 and 7, remote references over HTTPS). Reports come\n"
    "as a numbered list, compiler-style lines, a grouped summary or a JSON\n"
    "document.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
