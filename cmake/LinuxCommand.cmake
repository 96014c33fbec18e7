# The Linux command `vellumix` around the engine: its option grammar (cli/)
# and its tests, the manual pages, installation and the Debian package.

set(VELLUMIX_VERSION "2.4.0" CACHE STRING "The version that --version shows and the packages carry")
target_compile_definitions(vellumix_cli PRIVATE VELLUMIX_VERSION="${VELLUMIX_VERSION}")

# The command itself, beside Vellumix.exe: the same libraries linked in, and
# the preview's for --pdf and --png where it is built.
if(TARGET vellumix_preview_lib)
  target_link_libraries(vellumix_cli PUBLIC vellumix_preview_lib)
  target_compile_definitions(vellumix_cli PRIVATE VELLUMIX_WITH_PREVIEW=1)
endif()
add_executable(vellumix ${PROJECT_SOURCE_DIR}/cli/VellumixMain.cpp)
target_link_libraries(vellumix PRIVATE vellumix_cli)
if(BUILD_TESTING)
  target_compile_definitions(vellumix_e2e_tests PRIVATE VELLUMIX_COMMAND="$<TARGET_FILE:vellumix>")
  add_dependencies(vellumix_e2e_tests vellumix)
endif()

if(BUILD_TESTING)
  # The options against the DOS options run through the DOS parser in-process.
  file(GLOB VELLUMIX_CLI_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/cli/*.cpp)
  add_executable(vellumix_cli_tests ${VELLUMIX_CLI_TESTS})
  target_link_libraries(vellumix_cli_tests PRIVATE vellumix_cli vellumix_test_support
    GTest::gtest GTest::gtest_main)
  gtest_discover_tests(vellumix_cli_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()

# The manual pages (mdoc), each checked by mandoc: any warning fails.
set(VELLUMIX_MAN_PAGES
  ${PROJECT_SOURCE_DIR}/docs/man/vellumix.1
  ${PROJECT_SOURCE_DIR}/docs/man/Vellumix.exe.1
  ${PROJECT_SOURCE_DIR}/docs/man/vellumix-preview.1)
set(VELLUMIX_MANDOC_LINT [=[
command -v mandoc >/dev/null || { echo "mandoc is not installed (scripts/install-deps.sh)"; exit 1; }
for page in "$@"; do mandoc -Tlint -W warning "$page" || exit 1; done]=])
if(BUILD_TESTING)
  foreach(page ${VELLUMIX_MAN_PAGES})
    get_filename_component(name ${page} NAME)
    add_test(NAME man_lint.${name} COMMAND sh -c "${VELLUMIX_MANDOC_LINT}" sh ${page})
    set_tests_properties(man_lint.${name} PROPERTIES FAIL_REGULAR_EXPRESSION "WARNING|ERROR|UNSUPP")
  endforeach()
endif()

# Installation: the three programs in bin/, their manual pages in
# share/man/man1/.
include(GNUInstallDirs)
install(TARGETS vellumix_dos RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vellumix-preview)
  install(TARGETS vellumix-preview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${VELLUMIX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The vellumix program is installed when its target exists at the end of the
# top folder's CMakeLists.txt, wherever in it the target is added.
function(vellumix_install_command)
  if(TARGET vellumix)
    install(TARGETS vellumix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
cmake_language(DEFER CALL vellumix_install_command)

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

if(BUILD_TESTING)
  # The installed tree into a temporary prefix: its programs run as the
  # built ones do, and its manual pages pass mandoc.
  add_test(NAME install.tree
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/install/check-install.sh ${CMAKE_COMMAND}
      ${CMAKE_BINARY_DIR} $<TARGET_FILE:vellumix_dos> ${PROJECT_SOURCE_DIR}/samples/sample.txt
      $<TARGET_EXISTS:vellumix> $<TARGET_EXISTS:vellumix-preview>)
  # The Debian package declares what the programs need at run time. It takes
  # a few seconds on a built tree (cpack first builds whatever is not); its
  # label lets a quick run leave it out (ctest -LE package).
  add_test(NAME install.debian_package
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/install/check-package.sh ${CMAKE_CPACK_COMMAND}
      ${CMAKE_BINARY_DIR} $<TARGET_FILE:vellumix_dos> ${PROJECT_SOURCE_DIR}/samples/sample.txt
      $<TARGET_EXISTS:vellumix>)
  set_tests_properties(install.debian_package PROPERTIES LABELS package)
endif()
