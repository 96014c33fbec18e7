# The drawing library's folder, the same in the build folder and installed:
# lib/<multiarch>/vellumix where the system has multiarch folders (as the
# Debian package installs it), else lib/vellumix. The programs that load
# the library find it relative to their own folder (render/): installed,
# VELLUMIX_RENDER_FROM_BIN from bin/; at the top of the build folder, <dir>.
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set(VELLUMIX_RENDER_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/vellumix)
else()
  set(VELLUMIX_RENDER_DIR ${CMAKE_INSTALL_LIBDIR}/vellumix)
endif()
file(RELATIVE_PATH VELLUMIX_RENDER_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_PREFIX}/${VELLUMIX_RENDER_DIR})
# Building TARGET builds the drawing library, which it loads.
function(vellumix_loads_render_library target)
  if(TARGET vellumix_render_library)
    add_dependencies(${target} vellumix_render_library)
  endif()
endfunction()
