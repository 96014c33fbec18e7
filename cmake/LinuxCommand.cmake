# The Linux command `vellumix` around the engine: its option grammar (cli/)
# and the tests of it.

set(VELLUMIX_VERSION "2.4.0" CACHE STRING "The version that --version shows and the packages carry")
target_compile_definitions(vellumix_cli PRIVATE VELLUMIX_VERSION="${VELLUMIX_VERSION}")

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
