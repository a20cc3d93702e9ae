# The manual page, section 1: filled in with the version and the schema
# location the banner shows and the date of the build, and compressed as
# Debian keeps man pages (gzip -9n: no name and no time stamp, so that builds
# are reproducible). The date is that of configuring, or SOURCE_DATE_EPOCH
# when it is set (string(TIMESTAMP) reads it), for reproducible builds.

set(VMFV_SCHEMA_LOCATION "https://${VMFV_SCHEMA_HOST}/docs/static/feed.schema.json")
string(TIMESTAMP VMFV_BUILD_DATE "%Y-%m-%d" UTC)
set(vmfv_man_page ${CMAKE_BINARY_DIR}/docs/vmfeedvalidator.1)
configure_file(${PROJECT_SOURCE_DIR}/docs/vmfeedvalidator.1.in ${vmfv_man_page} @ONLY)

find_program(VMFV_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${vmfv_man_page}.gz
  COMMAND ${VMFV_GZIP} -9nkf ${vmfv_man_page}
  DEPENDS ${vmfv_man_page}
  COMMENT "Compressing the manual page")
add_custom_target(vmfv_man_page ALL DEPENDS ${vmfv_man_page}.gz)
# Built with the program, so that installing after building the program
# alone (scripts/example.sh) finds the page.
add_dependencies(vmfeedvalidator vmfv_man_page)
install(FILES ${vmfv_man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
