# bzip2 1.0.8 for the Windows build, from Debian's source archive. The source
# is fetched into the build tree once and never committed. The applier only
# decompresses; section garbage collection drops the compressor from it.
include(${CMAKE_CURRENT_LIST_DIR}/debian_source.cmake)
debian_source(bzip2 1.0.8 1.0.8-5 bzlib.c)
set(BZIP2_SRC_DIR "${bzip2_SRC_DIR}")
add_library(bz2 STATIC
  ${BZIP2_SRC_DIR}/bzlib.c ${BZIP2_SRC_DIR}/decompress.c ${BZIP2_SRC_DIR}/compress.c ${BZIP2_SRC_DIR}/blocksort.c ${BZIP2_SRC_DIR}/huffman.c
  ${BZIP2_SRC_DIR}/crctable.c ${BZIP2_SRC_DIR}/randtable.c
  ${CMAKE_CURRENT_LIST_DIR}/bz_internal_error.c)
# Without unwind tables the linker can drop the compressor from the applier:
# its .eh_frame entries would otherwise keep it alive.
# BZ_NO_STDIO drops the FILE based API; bz_internal_error is then ours
# (bz_internal_error.c).
target_compile_definitions(bz2 PUBLIC BZ_NO_STDIO)
target_compile_options(bz2 PRIVATE -Os -w -ffunction-sections -fno-asynchronous-unwind-tables)
target_include_directories(bz2 SYSTEM PUBLIC ${BZIP2_SRC_DIR})
