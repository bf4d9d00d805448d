# The ready translations: each language a full table that lint passes, the
# files made from translations/*.ini in step with it, and the package folder
# init writes.
tarvelion_test(translation_test ${CMAKE_CURRENT_LIST_DIR}/translation_test.cpp)
target_link_libraries(translation_test PRIVATE tarvelion_builder_lib)
set(sample_language_table ${PROJECT_SOURCE_DIR}/samples/package/Language.ini)
if(WIN32)
  tarvelion_windows_path(sample_language_table "${sample_language_table}")
  string(REPLACE "\\" "\\\\" sample_language_table "${sample_language_table}")
endif()
target_compile_definitions(translation_test PRIVATE
  "SAMPLE_LANGUAGE_TABLE=\"${sample_language_table}\"")
if(NOT WIN32)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  add_test(NAME translation_files_in_step
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_language_table.py --check)
endif()
