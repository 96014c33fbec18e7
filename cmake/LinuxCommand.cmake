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
