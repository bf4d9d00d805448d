# The difference body: its reader against its writer, and the builder's
# encoder and body choice against the reader, natively and under wine.
tarvelion_test(diff_body_test ${CMAKE_CURRENT_LIST_DIR}/diff_body_test.cpp)
target_link_libraries(diff_body_test PRIVATE tarvelion_format tarvelion_builder_lib patch_data_bytes)
