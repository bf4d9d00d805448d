# The flushed copy of the copy fallbacks, on real folders under wine.
if(NOT WIN32)
  return()
endif()
tarvelion_test(durable_copy_test ${CMAKE_CURRENT_LIST_DIR}/durable_copy_test.cpp)
target_link_libraries(durable_copy_test PRIVATE applier_patch tarvelion_builder_lib)
