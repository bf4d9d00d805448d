# The texts' string work (title, "%p" fill, language keys and values),
# natively and under wine; ReplaceAll's own cases run with the text lookup
# under wine (tests/wine/text_test.cpp).
tarvelion_test(text_fill_test ${CMAKE_CURRENT_LIST_DIR}/text_fill_test.cpp)
target_link_libraries(text_fill_test PRIVATE tarvelion_text tarvelion_format)
