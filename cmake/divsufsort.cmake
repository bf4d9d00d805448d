# libdivsufsort 2.0.1 for the Windows build of the builder, from Debian's
# source archive, as bzip2 is: fetched into the build tree once, never
# committed. Only the 32-bit index variant: a 32-bit process cannot hold an
# old file of 2 GiB and its suffix array anyway.
include(${CMAKE_CURRENT_LIST_DIR}/debian_source.cmake)
debian_source(libdivsufsort 2.0.1 2.0.1-5 lib/divsufsort.c)
set(DIVSUFSORT_SRC_DIR "${libdivsufsort_SRC_DIR}")

# The two generated headers, with the values the library's own configure
# step finds for a C99 compiler.
set(_gen "${CMAKE_BINARY_DIR}/_deps/divsufsort-include")
set(W64BIT "")
set(INCFILE "#include <inttypes.h>")
set(DIVSUFSORT_EXPORT "")
set(DIVSUFSORT_IMPORT "")
set(SAUCHAR_TYPE "uint8_t")
set(SAINT32_TYPE "int32_t")
set(SAINDEX_TYPE "int32_t")
set(SAINT_PRId "PRId32")
set(SAINDEX_PRId "PRId32")
set(PROJECT_VERSION_FULL "2.0.1")
foreach(h INTTYPES_H STDDEF_H STDINT_H STDLIB_H STRING_H MEMORY_H SYS_TYPES_H)
  set(HAVE_${h} 1)
endforeach()
set(INLINE "inline")
configure_file("${DIVSUFSORT_SRC_DIR}/include/divsufsort.h.cmake" "${_gen}/divsufsort.h" @ONLY)
configure_file("${DIVSUFSORT_SRC_DIR}/include/config.h.cmake" "${_gen}/config.h")

add_library(divsufsort STATIC
  ${DIVSUFSORT_SRC_DIR}/lib/divsufsort.c ${DIVSUFSORT_SRC_DIR}/lib/sssort.c
  ${DIVSUFSORT_SRC_DIR}/lib/trsort.c ${DIVSUFSORT_SRC_DIR}/lib/utils.c)
target_compile_definitions(divsufsort PRIVATE HAVE_CONFIG_H=1)
target_compile_options(divsufsort PRIVATE -O3 -w)
target_include_directories(divsufsort PRIVATE "${DIVSUFSORT_SRC_DIR}/include")
target_include_directories(divsufsort SYSTEM PUBLIC "${_gen}")
