# The patch engine on real folders under wine: one entry, whole runs, the
# update log.
if(NOT WIN32)
  return()
endif()
foreach(t engine_entry_test engine_run_test)
  tarvelion_test(${t} ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp
    ${PROJECT_SOURCE_DIR}/applier/resources/applier.rc)
  target_link_libraries(${t} PRIVATE applier_wizard tarvelion_builder_lib patch_data_bytes)
endforeach()

# The failed-replace cases, as an ordinary user (see engine_permissions.sh).
add_test(NAME engine_permissions_test
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/engine_permissions.sh $<TARGET_FILE:engine_entry_test>)
set_tests_properties(engine_permissions_test PROPERTIES TIMEOUT 300)

# The same where the volume refuses hard links and renames of staged files:
# the applier's test switch makes every staging, rollback and backup take
# the copy fallbacks.
foreach(t engine_entry_test engine_run_test)
  add_test(NAME ${t}_copies COMMAND ${t})
  set_tests_properties(${t}_copies PROPERTIES TIMEOUT 600
    ENVIRONMENT TARVELION_TEST_COPY_FALLBACKS=1)
endforeach()
