# libdivsufsort 2.0.1 for the Windows build of the builder, from Debian's
# source archive, as bzip2 is: fetched into the build tree once, never
# committed. Only the 32-bit index variant: a 32-bit process cannot hold an
# old file of 2 GiB and its suffix array anyway.
set(DIVSUFSORT_SRC_DIR "${CMAKE_BINARY_DIR}/_deps/libdivsufsort-2.0.1")
if(NOT EXISTS "${DIVSUFSORT_SRC_DIR}/lib/divsufsort.c")
  set(_dl "${CMAKE_BINARY_DIR}/_deps/download")
  file(MAKE_DIRECTORY "${_dl}")
  file(GLOB _orig "${_dl}/libdivsufsort_2.0.1.orig.tar.*")
  if(NOT _orig)
    execute_process(COMMAND apt-get source --download-only libdivsufsort=2.0.1-5
                    WORKING_DIRECTORY "${_dl}" RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    file(GLOB _orig "${_dl}/libdivsufsort_2.0.1.orig.tar.*")
    if(NOT _orig)
      message(FATAL_ERROR "libdivsufsort source not found: run tools/setup.sh (it adds the deb-src entry)")
    endif()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${_orig}"
                  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/_deps" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR NOT EXISTS "${DIVSUFSORT_SRC_DIR}/lib/divsufsort.c")
    message(FATAL_ERROR "could not unpack ${_orig}")
  endif()
endif()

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
