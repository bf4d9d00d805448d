# Patch data written by hand for the tests of every area, through the
# builder's writer.
add_library(patch_data_bytes INTERFACE)
target_include_directories(patch_data_bytes INTERFACE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(patch_data_bytes INTERFACE tarvelion_format)
