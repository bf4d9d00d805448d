# Bad input through the real applier: one row per damaged package, hostile
# patch data, resisting destination, planted or clicked program and overlong
# text, each with the sound outcome it must end in.
if(NOT WIN32 OR NOT TARGET window_driver OR NOT TARGET package_faults
   OR NOT TARGET dll_safety_planted OR NOT TARGET links_marker)
  return()
endif()
tarvelion_test(bad_input_test
  ${CMAKE_CURRENT_LIST_DIR}/bad_input_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wizard_road_fixture.cpp)
target_include_directories(bad_input_test PRIVATE ${PROJECT_SOURCE_DIR}/applier/resources)
target_link_libraries(bad_input_test PRIVATE window_driver package_faults patch_data_bytes)
add_dependencies(bad_input_test applier dll_safety_planted links_marker)
tarvelion_windows_path(bad_input_builder "${CMAKE_BINARY_DIR}/bin/tarvelion-builder.exe")
tarvelion_windows_path(bad_input_planted "${CMAKE_BINARY_DIR}/tests/planted.dll")
tarvelion_windows_path(bad_input_marker "${CMAKE_BINARY_DIR}/tests/links_marker.exe")
set(bad_input_applier "${APPLIER_EXE_WINDOWS}")
foreach(v bad_input_applier bad_input_builder bad_input_planted bad_input_marker)
  string(REPLACE "\\" "\\\\" ${v} "${${v}}")
endforeach()
# The road fixture can make packages with the builder too; these rows make
# their own, so only its name is needed there.
target_compile_definitions(bad_input_test PRIVATE
  "APPLIER_EXE=\"${bad_input_applier}\""
  "BUILDER_EXE=\"${bad_input_builder}\""
  "PLANTED_DLL=\"${bad_input_planted}\""
  "LINKS_MARKER_EXE=\"${bad_input_marker}\"")
