# The elevated workspace's descriptor string, read the way the system reads
# it: who owns it, who may change it, and its label. Under wine the same
# string is converted and read back through the system (tests/wine).
tarvelion_test(workspace_sddl_test ${CMAKE_CURRENT_LIST_DIR}/workspace_sddl_test.cpp)
target_link_libraries(workspace_sddl_test PRIVATE tarvelion_workspace_sddl)
