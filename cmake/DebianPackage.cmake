# The Debian package (cpack -G DEB). dpkg-shlibdeps finds the libraries the
# programs are linked with; what is loaded by name or read as a file is
# declared by hand: libcups (loaded when a run first needs the print
# system), the DejaVu font and fontconfig (found by vellumix-preview).
set(CPACK_PACKAGE_NAME vellumix)
set(CPACK_PACKAGE_VERSION ${VELLUMIX_VERSION})
set(CPACK_PACKAGE_CONTACT "Vellumix maintainers <vellumix@localhost>" CACHE STRING
  "The Maintainer field of the Debian package")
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
set(VELLUMIX_DEB_DEPENDS "libcups2, fonts-dejavu-core, fontconfig")
find_program(VELLUMIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VELLUMIX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND VELLUMIX_DEB_DEPENDS ", libc6, libstdc++6, libcairo2, libfreetype6")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VELLUMIX_DEB_DEPENDS}")
include(CPack)
