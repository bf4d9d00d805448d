# The builder's command line as a publisher uses it: a table of cases per
# file (the command, the exit code, parts of the output), run with the
# native builder and, in the Windows build, with the builder exe under wine.
file(GLOB case_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cases/*.cases)
if(WIN32)
  set(cli_runner --wine)
  set(cli_suffix _wine)
else()
  set(cli_runner)
  set(cli_suffix)
endif()
foreach(cases ${case_files})
  get_filename_component(group ${cases} NAME_WE)
  add_test(NAME builder_cli_${group}${cli_suffix}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_cases.sh ${cli_runner}
            $<TARGET_FILE:tarvelion-builder> ${TARVELION_PACKAGE_OFFSET} ${cases})
  set_tests_properties(builder_cli_${group}${cli_suffix} PROPERTIES TIMEOUT 900
    FAIL_REGULAR_EXPRESSION "FAIL ")
endforeach()
