# The patch size benchmark's tool: the patch data of two folders in either
# parse, where its bytes go, and the proof that it rebuilds the new folder.
# tools/patch_size_bench.sh runs it on real version pairs beside the peers.
if(WIN32)
  return()
endif()
add_executable(patch_size ${CMAKE_CURRENT_LIST_DIR}/patch_size.cpp)
target_link_libraries(patch_size PRIVATE tarvelion_builder_lib tarvelion_format BZip2::BZip2)
tarvelion_own_cxx_runtime(patch_size)
set_target_properties(patch_size PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_test(NAME patch_size_proof COMMAND ${CMAKE_CURRENT_LIST_DIR}/patch_size_proof_test.sh $<TARGET_FILE:patch_size>)
set_tests_properties(patch_size_proof PROPERTIES FAIL_REGULAR_EXPRESSION "FAIL" TIMEOUT 120)
