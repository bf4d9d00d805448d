# A signed package: osslsigncode's signature accepted, inspect and verify
# untroubled by it, and the real applier's log equal to verify's prediction.
if(NOT WIN32 OR NOT TARGET windriver)
  return()
endif()
add_test(NAME signed_package_test
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/signed_package_test.sh ${CMAKE_BINARY_DIR}
          ${TARVELION_PACKAGE_OFFSET})
set_tests_properties(signed_package_test PROPERTIES TIMEOUT 600)
