# The fuzz targets: each body (NAME_fuzz.cpp) runs one reader of untrusted
# bytes and checks what it promises. fuzz_replay_test runs every body on its
# saved corpus (corpus/NAME: seeds and every input that once found a fault)
# in every native build, with the code under test compiled under the
# sanitizers. With clang, NAME_fuzzer is the libFuzzer target of each body,
# fuzz_short_NAME a short run of it, and tools/fuzz_campaign.sh runs long ones.
if(WIN32)
  return()
endif()

set(fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
set(TARVELION_FUZZ_SECONDS 12 CACHE STRING "Seconds of the short run of each fuzz target")
# name and body of each target
set(fuzz_targets archive patch_data paths texts matcher diff_body diff_round_trip)
set(fuzz_body_archive FuzzPackageBytes)
set(fuzz_body_patch_data FuzzPatchData)
set(fuzz_body_paths FuzzPaths)
set(fuzz_body_texts FuzzTexts)
set(fuzz_body_matcher FuzzMatcherRoundTrip)
set(fuzz_body_diff_body FuzzDiffBody)
set(fuzz_body_diff_round_trip FuzzDiffRoundTrip)

# The readers and the builder's diff step, compiled into each exe so that
# these objects, not the plain ones of the libraries, are linked.
set(fuzz_code
  ${PROJECT_SOURCE_DIR}/format/package_format.cpp
  ${PROJECT_SOURCE_DIR}/format/package_stream.cpp
  ${PROJECT_SOURCE_DIR}/format/path_rules.cpp
  ${PROJECT_SOURCE_DIR}/format/patch_cursor.cpp
  ${PROJECT_SOURCE_DIR}/format/patch_data.cpp
  ${PROJECT_SOURCE_DIR}/format/diff_body.cpp
  ${PROJECT_SOURCE_DIR}/format/call_targets.cpp
  ${PROJECT_SOURCE_DIR}/format/base_diff_body.cpp
  ${PROJECT_SOURCE_DIR}/format/language_table.cpp
  ${PROJECT_SOURCE_DIR}/applier/text/text_fill.cpp
  ${PROJECT_SOURCE_DIR}/builder/diff/matcher.cpp
  ${PROJECT_SOURCE_DIR}/builder/diff/diff_encoder.cpp
  ${PROJECT_SOURCE_DIR}/builder/diff/entry_body.cpp
  ${PROJECT_SOURCE_DIR}/format/patch_writer.cpp
  ${PROJECT_SOURCE_DIR}/builder/diff/folder_diff.cpp
  ${PROJECT_SOURCE_DIR}/builder/diff/tree_listing.cpp)
foreach(t ${fuzz_targets})
  list(APPEND fuzz_code ${fuzz_dir}/${t}_fuzz.cpp)
endforeach()

# fuzz_code_library(name flags...): the code under test as objects.
function(fuzz_code_library name)
  add_library(${name} OBJECT ${fuzz_code})
  target_include_directories(${name} PUBLIC ${fuzz_dir})
  target_compile_options(${name} PRIVATE ${ARGN})
  target_link_libraries(${name} PUBLIC tarvelion_builder_lib tarvelion_text tarvelion_format
    patch_data_bytes BZip2::BZip2)
endfunction()

set(fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
fuzz_code_library(fuzz_replay_code ${fuzz_sanitizers})
tarvelion_test(fuzz_replay_test ${fuzz_dir}/archive_replay_test.cpp
  ${fuzz_dir}/patch_data_replay_test.cpp ${fuzz_dir}/corpus_replay_test.cpp)
target_link_libraries(fuzz_replay_test PRIVATE fuzz_replay_code package_faults)
target_compile_definitions(fuzz_replay_test PRIVATE FUZZ_CORPUS_DIR="${fuzz_dir}/corpus")
target_compile_options(fuzz_replay_test PRIVATE ${fuzz_sanitizers})
target_link_options(fuzz_replay_test PRIVATE ${fuzz_sanitizers})

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  return()
endif()
set(fuzzer_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
fuzz_code_library(fuzzer_code -fsanitize=fuzzer-no-link,address,undefined
  -fno-sanitize-recover=all)
foreach(t ${fuzz_targets})
  add_executable(${t}_fuzzer ${fuzz_dir}/fuzz_entry.cpp)
  target_compile_definitions(${t}_fuzzer PRIVATE TARVELION_FUZZ_BODY=${fuzz_body_${t}})
  target_compile_options(${t}_fuzzer PRIVATE ${fuzzer_flags})
  target_link_options(${t}_fuzzer PRIVATE ${fuzzer_flags})
  target_link_libraries(${t}_fuzzer PRIVATE fuzzer_code)
  set_target_properties(${t}_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  # A short run from the saved corpus; what it finds goes to the build tree
  # (new inputs in fuzz/NAME, a failing input as fuzz/NAME-crash-*).
  set(work ${CMAKE_BINARY_DIR}/fuzz/${t})
  add_test(NAME fuzz_short_${t} COMMAND sh -c
    "rm -rf '${work}' && mkdir -p '${work}' && exec '$<TARGET_FILE:${t}_fuzzer>' -max_total_time=${TARVELION_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix='${work}-' '${work}' '${fuzz_dir}/corpus/${t}'")
  set_tests_properties(fuzz_short_${t} PROPERTIES TIMEOUT 300 LABELS fuzz)
endforeach()
