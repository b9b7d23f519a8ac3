# Helpers shared by every folder.
#
# kov_library(<name> [DIRS d...] [DEPS t...] [PRIVATE_DEPS t...])
#   One library per folder. Sources (*.cpp, *.c, *.S) are collected from the
#   folder itself and the extra DIRS, so adding a file needs no edit here.
#   Headers are included as "<folder>/<file>.h" from the repository root.
#
# kov_tests(<lib> [DEPS t...])
#   Every tests/*_test.cpp of the folder goes into the folder's one
#   GoogleTest program, <folder>_tests (its name in KOV_TEST_PROGRAM),
#   linked with the folder's tests/support/*.cpp (built once into a library
#   of their own) and with the platform's, which every folder shares. CTest
#   runs each test suite of a file as one test named <lib>_<file>.<suite>.

function(kov_library name)
  cmake_parse_arguments(K "" "" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(globs "")
  foreach(d . ${K_DIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp
                      ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c
                      ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.S)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${K_DEPS} PRIVATE ${K_PRIVATE_DEPS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    # The standard headers nearly every source reads are read once per
    # library (C sources and the assembler's keep their own): the libraries'
    # build takes about 40% less processor time. GCC 12 then sees bounds it
    # cannot reach in some chains of std::string "+" on a temporary (a CI
    # build fails on them): such a chain is built with "+=" instead.
    set(pch string vector algorithm map memory functional cstring cstdio cstdlib mutex filesystem)
    list(TRANSFORM pch REPLACE "(.+)" "$<$<COMPILE_LANGUAGE:CXX>:<\\1>>")
    target_precompile_headers(${name} PRIVATE ${pch})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${K_DEPS})
  endif()
endfunction()

function(kov_tests lib)
  cmake_parse_arguments(K "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  set(defs KOV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
           KOV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
           KOV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The folder's helpers, built once for all its programs. The platform's are
  # the ones every folder's tests share.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" support ${folder}_test_support)
  if(folder STREQUAL "platform")
    set(support kov_test_support)
  endif()
  if(helpers)
    add_library(${support} STATIC ${helpers})
    target_link_libraries(${support} PUBLIC ${lib} ${K_DEPS} GTest::gtest GTest::gmock)
    if(NOT support STREQUAL "kov_test_support")
      target_link_libraries(${support} PUBLIC kov_test_support)
    endif()
    target_compile_definitions(${support} PRIVATE ${defs})
    kov_test_build_options(${support})
  else()
    set(support kov_test_support)
  endif()
  if(NOT tests)
    return()
  endif()
  # One program for all of the folder's test files: each link pulls in the
  # whole library stack, and under the 32-bit emulator each program's start
  # costs, so one link and one listing serve them all.
  get_filename_component(leaf ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(exe ${leaf}_tests)
  add_executable(${exe} ${tests})
  target_link_libraries(${exe} PRIVATE ${lib} ${K_DEPS} ${support} kov_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${exe} PRIVATE ${defs})
  kov_test_build_options(${exe})
  kov_test_groups(${exe} PREFIX ${lib}_)
  set(KOV_TEST_PROGRAM ${exe} PARENT_SCOPE)
endfunction()

# Nobody reads the test programs' debug information, and writing it costs
# about a third of their compile time and most of their link time; the
# sanitizer build keeps line numbers for its reports. Their own code is
# compiled without optimisation (what they test is the libraries', built
# as the programs are), and the test framework and the standard headers
# most of them include are read once per program: their build then takes
# about a quarter of what it took.
function(kov_test_build_options target)
  if(KOV_SANITIZE)
    target_compile_options(${target} PRIVATE -g1 -O0)
  else()
    target_compile_options(${target} PRIVATE -g0 -O0)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE -Wl,--strip-debug)
    endif()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  # A program of one source would read the headers once either way.
  if(type STREQUAL "EXECUTABLE" AND count GREATER 1)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector> <filesystem>
      <fstream> <memory> <functional> <algorithm> <sstream> <map> <cstring> <cstdio> <cstdlib>)
  endif()
endfunction()

# kov_test_groups(<program> PREFIX <prefix>)
#   One CTest test per test suite of each source file of the program (its
#   cases run together in one process), named <prefix><file>.<suite>, listed
#   once the program is built. Under the 32-bit emulator starting a process
#   costs more than most cases do.
function(kov_test_groups exe)
  cmake_parse_arguments(K "" "PREFIX" "" ${ARGN})
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_groups.cmake)
  add_custom_command(TARGET ${exe} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${exe}> -D PREFIX=${K_PREFIX}
            -D WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR} -D OUTPUT=${list_file}
            "-D LAUNCHER=${KOV_TEST_LAUNCHER}"
            -P ${PROJECT_SOURCE_DIR}/cmake/KovTestGroups.cmake
    BYPRODUCTS ${list_file}
    VERBATIM)
  # A program that was not built fails as a test of its own.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${list_file}\")\n"
    "  include(\"${list_file}\")\n"
    "else()\n"
    "  add_test(${exe}_NOT_BUILT ${exe}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Every folder's tests run in the test environment (KovTestEnvironment.cmake),
# also when CTest is started in that folder alone. Called once, at the end of
# the top folder.
function(kov_test_environment_everywhere)
  set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    set_property(DIRECTORY ${folder} APPEND PROPERTY TEST_INCLUDE_FILES
                 ${PROJECT_SOURCE_DIR}/cmake/KovTestEnvironment.cmake)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
  endwhile()
endfunction()
