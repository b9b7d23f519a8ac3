# Lists a GoogleTest program's suites into a CTest file: one test per suite,
# running all of the suite's cases in one process.
#   cmake -D PROGRAM=<file> -D NAME=<program> -D WORKING_DIR=<dir> -D OUTPUT=<file>
#         -D LAUNCHER=<command list> -P KovTestGroups.cmake
# Each test is started through LAUNCHER (the test launcher, see the top
# CMakeLists.txt).
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
  WORKING_DIRECTORY ${WORKING_DIR}
  TIMEOUT 120
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

# "Suite." lines name a suite (a comment may follow: "  # TypeParam = ..."),
# indented lines its cases.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites ${suite})
    set(count_${suite} 0)
  elseif(line MATCHES "^  [^ ]" AND suite)
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

set(launch "")
foreach(word IN LISTS LAUNCHER)
  string(APPEND launch "[==[${word}]==] ")
endforeach()
set(out "")
foreach(suite IN LISTS suites)
  set(test "${NAME}.${suite}")
  # Each case keeps the five minutes it had when it ran alone, in reason.
  math(EXPR timeout "300 + 60 * (${count_${suite}} - 1)")
  if(timeout GREATER 1800)
    set(timeout 1800)
  endif()
  string(APPEND out
    "add_test([==[${test}]==] ${launch}[==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
    " ENVIRONMENT KOV_TEST=1 TIMEOUT ${timeout} SKIP_RETURN_CODE 77)\n")
endforeach()
file(WRITE ${OUTPUT} "${out}")
