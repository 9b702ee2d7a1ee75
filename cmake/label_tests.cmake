# Gives each test of a GoogleTest program the CTest labels of the file it is
# written in, so a selection by label follows the tests through renames.
# Run after each build of the program:
#   cmake -DPROGRAM=... [-DEMULATOR=... -DJSON_PATH_PREFIX=Z:] -DLABELS="file.cpp=label,label|..."
#         -DOUTPUT=labels.cmake -P label_tests.cmake
# JSON_PATH_PREFIX is how the emulated program names the host's root, where
# it writes its listing.
string(REPLACE "|" ";" labelled_files "${LABELS}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --gtest_list_tests "--gtest_output=json:${JSON_PATH_PREFIX}${OUTPUT}.json"
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} could not list its tests (status ${status})")
endif()
file(READ "${OUTPUT}.json" listing)
set(properties "")
string(JSON suite_count LENGTH "${listing}" testsuites)
math(EXPR last_suite "${suite_count} - 1")
foreach(suite_index RANGE ${last_suite})
  string(JSON suite GET "${listing}" testsuites ${suite_index})
  string(JSON suite_name GET "${suite}" name)
  string(JSON test_count LENGTH "${suite}" testsuite)
  math(EXPR last_test "${test_count} - 1")
  foreach(test_index RANGE ${last_test})
    string(JSON test_name GET "${suite}" testsuite ${test_index} name)
    string(JSON file GET "${suite}" testsuite ${test_index} file)
    string(REGEX REPLACE "^.*[/\\\\]" "" file "${file}")
    foreach(entry IN LISTS labelled_files)
      string(REGEX MATCH "^([^=]+)=(.+)$" matched "${entry}")
      if(CMAKE_MATCH_1 STREQUAL file)
        string(REPLACE "," ";" labels "${CMAKE_MATCH_2}")
        string(APPEND properties "set_tests_properties([==[${suite_name}.${test_name}]==] PROPERTIES LABELS \"${labels}\")\n")
      endif()
    endforeach()
  endforeach()
endforeach()
file(WRITE "${OUTPUT}" "${properties}")
