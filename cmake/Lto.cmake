# Link-time optimization of the programs (GCC, optimized builds): the
# layers' objects carry their intermediate code beside the machine code, so
# a program is optimized across the layers when it is linked (the line loop,
# the page composer and the printer channel call each other for every line),
# while every other executable (the tests) links the machine code as before.
option(VELLUMIX_LTO "Optimize the programs across the layers at link time (GCC)" ON)
set(VELLUMIX_LTO_ACTIVE OFF)
if(VELLUMIX_LTO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug"
   AND NOT VELLUMIX_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(VELLUMIX_LTO_ACTIVE ON)
  # Archives whose index knows the intermediate code too.
  set(CMAKE_AR ${CMAKE_CXX_COMPILER_AR})
  set(CMAKE_RANLIB ${CMAKE_CXX_COMPILER_RANLIB})
endif()

# Once every target is known: the executables and shared libraries that are
# no program (vellumix_program) link the machine code, in whichever folder
# they are added.
function(vellumix_link_machine_code dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(program ${target} VELLUMIX_PROGRAM)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$" AND NOT program)
      target_link_options(${target} PRIVATE -fno-lto)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    vellumix_link_machine_code(${subdir})
  endforeach()
endfunction()
function(vellumix_link_machine_code_everywhere)
  vellumix_link_machine_code(${PROJECT_SOURCE_DIR})
endfunction()
if(VELLUMIX_LTO_ACTIVE)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vellumix_link_machine_code_everywhere)
endif()
