# Lists a GoogleTest program's suites into a CTest file: one test per suite
# of each source file, running all of that suite's cases of the file in one
# process.
#   cmake -D PROGRAM=<file> -D PREFIX=<prefix> -D WORKING_DIR=<dir>
#         -D OUTPUT=<file> -D LAUNCHER=<command list> -P KovTestGroups.cmake
# A test is named <PREFIX><file>.<suite>, <file> the source file's name
# without its extension. Each test is started through LAUNCHER (the test
# launcher, see the top CMakeLists.txt).
cmake_minimum_required(VERSION 3.25)
set(listing_file ${OUTPUT}.json)
file(REMOVE ${listing_file})
execute_process(COMMAND ${PROGRAM} --gtest_list_tests --gtest_output=json:${listing_file}
  WORKING_DIRECTORY ${WORKING_DIR}
  TIMEOUT 120
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS ${listing_file})
  file(REMOVE ${OUTPUT} ${listing_file})
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()
file(READ ${listing_file} json)
file(REMOVE ${listing_file})

# Each suite object is read out of the whole listing once; its cases are
# read from the suite alone (every string(JSON) call parses its input anew).
set(groups "")
string(JSON suite_count LENGTH "${json}" testsuites)
if(suite_count GREATER 0)
  math(EXPR last_suite "${suite_count} - 1")
  foreach(i RANGE ${last_suite})
    string(JSON suite_json GET "${json}" testsuites ${i})
    string(JSON suite GET "${suite_json}" name)
    string(JSON case_count LENGTH "${suite_json}" testsuite)
    if(case_count EQUAL 0)
      continue()
    endif()
    set(files_${suite} "")
    math(EXPR last_case "${case_count} - 1")
    foreach(j RANGE ${last_case})
      string(JSON case GET "${suite_json}" testsuite ${j} name)
      string(JSON source GET "${suite_json}" testsuite ${j} file)
      get_filename_component(base "${source}" NAME_WE)
      if(NOT base IN_LIST files_${suite})
        list(APPEND files_${suite} ${base})
        list(APPEND groups "${suite}|${base}")
        set(cases_${suite}_${base} "")
      endif()
      list(APPEND cases_${suite}_${base} "${suite}.${case}")
    endforeach()
  endforeach()
endif()

set(launch "")
foreach(word IN LISTS LAUNCHER)
  string(APPEND launch "[==[${word}]==] ")
endforeach()
set(out "")
foreach(group IN LISTS groups)
  string(REPLACE "|" ";" parts "${group}")
  list(GET parts 0 suite)
  list(GET parts 1 base)
  set(test "${PREFIX}${base}.${suite}")
  # A suite whose cases are spread over several files runs as one test per
  # file, each naming its cases.
  list(LENGTH files_${suite} file_count)
  if(file_count EQUAL 1)
    set(filter "${suite}.*")
  else()
    list(JOIN cases_${suite}_${base} ":" filter)
  endif()
  list(LENGTH cases_${suite}_${base} count)
  # Each case keeps the five minutes it had when it ran alone, in reason.
  math(EXPR timeout "300 + 60 * (${count} - 1)")
  if(timeout GREATER 1800)
    set(timeout 1800)
  endif()
  string(APPEND out
    "add_test([==[${test}]==] ${launch}[==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
    " ENVIRONMENT KOV_TEST=1 TIMEOUT ${timeout} SKIP_RETURN_CODE 77)\n")
endforeach()
file(WRITE ${OUTPUT} "${out}")
