# Text lookup, the language table and dialog localization, on the applier's
# own string table and dialogs.
if(NOT WIN32)
  return()
endif()
tarvelion_test(text_test ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp
  ${PROJECT_SOURCE_DIR}/applier/resources/applier.rc)
target_link_libraries(text_test PRIVATE applier_text window_driver)

# The language section follows the user's language, which wine takes from
# LANG: here the test must run, so a skip is a failure.
foreach(lang de_DE fr_CA)
  add_test(NAME text_language_section_${lang}
    COMMAND text_test --gtest_filter=LanguageSection.*)
  set_tests_properties(text_language_section_${lang} PROPERTIES
    ENVIRONMENT "LANG=${lang}.UTF-8" TIMEOUT 120 FAIL_REGULAR_EXPRESSION "SKIPPED")
endforeach()
