# The program's own code: one library per folder, each layer linking only
# the layers beneath it. A layer's headers are visible to a target only
# through the layer's own include folder, which holds a link to each file
# of the folder and none to a subfolder: platform/linux is a layer of its
# own, seen only by what links vellumix_platform_linux. An include the
# layering does not allow therefore fails to build.

# vellumix_layer([LIBRARY...]): the library of the calling folder (its
# .cpp files but a program's ...Main.cpp), named vellumix_<folder> with "/"
# as "_", linking the given layers.
function(vellumix_layer)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name ${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "Main\\.cpp$")
  set(include_dir ${CMAKE_BINARY_DIR}/layers/${name})
  vellumix_layer_headers(${include_dir}/${folder} ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(vellumix_${name} STATIC ${sources})
  if(VELLUMIX_LTO_ACTIVE)
    target_compile_options(vellumix_${name} PRIVATE -flto -ffat-lto-objects)
  endif()
  # Position-independent code for a program (PIE) is enough, and quicker,
  # but in a layer that the drawing library holds too (text/).
  target_compile_options(vellumix_${name} PRIVATE $<$<NOT:$<BOOL:$<TARGET_PROPERTY:VELLUMIX_IN_LIBRARY>>>:-fPIE>)
  target_include_directories(vellumix_${name} PUBLIC ${include_dir})
  target_link_libraries(vellumix_${name} PUBLIC ${ARGN})
endfunction()

# Fills the include folder LINKS with a link to each header of SOURCE_DIR,
# its subfolders left out; the files are globbed again at each build, so a
# new header is seen, and the link of a removed one goes.
function(vellumix_layer_headers links source_dir)
  # An older build linked the whole folder: that link goes, never what it points at.
  if(IS_SYMLINK ${links})
    file(REMOVE ${links})
  endif()
  file(MAKE_DIRECTORY ${links})
  file(GLOB files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${source_dir} ${source_dir}/*.h)
  file(GLOB present LIST_DIRECTORIES true RELATIVE ${links} ${links}/*)
  foreach(entry ${present})
    if(IS_SYMLINK ${links}/${entry} AND NOT entry IN_LIST files)
      file(REMOVE ${links}/${entry})
    endif()
  endforeach()
  foreach(file ${files})
    file(CREATE_LINK ${source_dir}/${file} ${links}/${file} SYMBOLIC)
  endforeach()
endfunction()

# The programs carry the C++ runtime (libstdc++, libgcc) inside: a run then
# maps and relocates libc alone, and starts in about two thirds of the time
# (README, "Dependencies"). Libraries nothing calls are not asked for, and the
# relocations of the program itself are packed where the tools can. Off for
# the sanitizer builds (and the fuzz build's), whose runtimes expect the
# shared C++ runtime.
include(CheckLinkerFlag)
option(VELLUMIX_STATIC_CXX_RUNTIME "Link libstdc++ and libgcc into the programs" ON)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" VELLUMIX_HAVE_PACKED_RELOCS)
function(vellumix_program target)
  target_link_options(${target} PRIVATE LINKER:--as-needed)
  if(VELLUMIX_STATIC_CXX_RUNTIME AND NOT VELLUMIX_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  if(VELLUMIX_HAVE_PACKED_RELOCS)
    target_link_options(${target} PRIVATE LINKER:-z,pack-relative-relocs)
  endif()
  if(VELLUMIX_LTO_ACTIVE)
    target_compile_options(${target} PRIVATE -flto)
    target_link_options(${target} PRIVATE -flto=4)  # four jobs, as the build itself
  endif()
  set_target_properties(${target} PROPERTIES VELLUMIX_PROGRAM ON)
endfunction()
