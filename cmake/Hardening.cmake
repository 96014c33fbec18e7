# Hardening, as Debian builds its packages: position-independent code and
# programs (PIE; the layers that only programs hold are built as such,
# cmake/Layers.cmake), buffer-overflow checks of the C library's functions where
# the sizes are known (with optimization; the sanitizer builds check more
# themselves), a canary in the frames that hold arrays, and the relocations
# resolved at start and then read-only. Calls within the programs stay
# direct: nothing of ours is interposed.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fno-semantic-interposition -fstack-protector-strong)
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT VELLUMIX_SANITIZE
   AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
