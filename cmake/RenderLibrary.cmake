# The drawing library's folder, the same in the build folder and installed:
# lib/<multiarch>/vellumix where the system has multiarch folders (as the
# Debian package installs it), else lib/vellumix. The programs that load
# the library find it through their run path, relative to themselves.
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set(VELLUMIX_RENDER_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/vellumix)
else()
  set(VELLUMIX_RENDER_DIR ${CMAKE_INSTALL_LIBDIR}/vellumix)
endif()
# TARGET finds the drawing library, in the build folder and installed, and
# building it builds the library.
function(vellumix_finds_render_library target)
  file(RELATIVE_PATH from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${VELLUMIX_RENDER_DIR})
  set_target_properties(${target} PROPERTIES
    BUILD_RPATH "\$ORIGIN/${VELLUMIX_RENDER_DIR}"
    INSTALL_RPATH "\$ORIGIN/${from_bin}")
  if(TARGET vellumix_render_library)
    add_dependencies(${target} vellumix_render_library)
  endif()
endfunction()

