# The Debian package (cpack -G DEB), clean by lintian. dpkg-shlibdeps finds
# the libraries the programs and the drawing library are linked with; what
# is loaded by name or read as a file is declared by hand: libcups (loaded
# when a run first needs the print system, so recommended: a machine
# without it prints to files and ports), the DejaVu font and fontconfig
# (found when pages are drawn).
set(VELLUMIX_MAINTAINER "Vellumix maintainers <maintainers@vellumix.org>" CACHE STRING
  "The package's maintainer, as the Maintainer field and the changelog name them")
set(VELLUMIX_DEB_RELEASE 1 CACHE STRING "The Debian revision of the package")
set(VELLUMIX_RELEASE_DATE "Thu, 24 Dec 2026 12:00:00 +0000" CACHE STRING
  "The date of the release in the package's changelog (RFC 5322)")
set(VELLUMIX_DEB_VERSION ${VELLUMIX_VERSION}-${VELLUMIX_DEB_RELEASE})

# The copyright file and the Debian changelog (compressed, without a time
# stamp) in share/doc/vellumix/.
set(VELLUMIX_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vellumix)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
  COMMAND gzip -9nf -k ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian)
add_custom_target(vellumix_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
  DESTINATION ${VELLUMIX_DOC_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME vellumix)

set(CPACK_PACKAGE_NAME vellumix)
set(CPACK_PACKAGE_VERSION ${VELLUMIX_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELLUMIX_DEB_RELEASE})
set(CPACK_PACKAGE_CONTACT "${VELLUMIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELLUMIX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print text files in pages with headers and printer setup")
set(CPACK_PACKAGE_DESCRIPTION "\
Vellumix formats plain-text files into pages with a header line, margins and
a fixed width and page length. It drives PCL laser and dot-matrix printers
with their setup sequences, lays two to four pages on one sheet in
box-drawing borders and converts ASA carriage control. Vellumix.exe is the
DOS program with its own options, vellumix the Linux command on the same
engine, and vellumix-preview draws the printed pages as PDF or PNG.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)  # the clone area is data and stays
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(VELLUMIX_DEB_DEPENDS "fonts-dejavu-core, fontconfig")
find_program(VELLUMIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VELLUMIX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND VELLUMIX_DEB_DEPENDS ", libc6, libstdc++6, libcairo2, libfontconfig1, libfreetype6,
    libharfbuzz0b, libharfbuzz-subset0, libfribidi0, zlib1g")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VELLUMIX_DEB_DEPENDS}")
# libcups is loaded only when a run prints to a queue; the Noto fonts draw
# the scripts and symbols DejaVu Sans Mono lacks (a missing one is a box).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcups2, fonts-noto-core, fonts-noto-cjk")
include(CPack)
