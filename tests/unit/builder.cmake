# The builder's own parts: lint's rules and verify's replay, natively and
# under wine.
tarvelion_test(lint_test ${CMAKE_CURRENT_LIST_DIR}/lint_test.cpp)
target_link_libraries(lint_test PRIVATE tarvelion_builder_lib)
tarvelion_test(verify_replay_test ${CMAKE_CURRENT_LIST_DIR}/verify_replay_test.cpp)
target_link_libraries(verify_replay_test PRIVATE tarvelion_builder_lib patch_data_bytes)
tarvelion_test(command_line_test ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp)
target_link_libraries(command_line_test PRIVATE tarvelion_builder_lib)
