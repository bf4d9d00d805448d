# The elevated workspace's descriptor as the system reads it, under wine.
if(NOT WIN32)
  return()
endif()
tarvelion_test(workspace_access_test ${CMAKE_CURRENT_LIST_DIR}/workspace_access_test.cpp)
target_link_libraries(workspace_access_test PRIVATE applier_app)
