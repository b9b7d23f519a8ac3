# Helpers shared by every folder.
#
# kov_library(<name> [DIRS d...] [DEPS t...] [PRIVATE_DEPS t...])
#   One library per folder. Sources (*.cpp, *.c, *.S) are collected from the
#   folder itself and the extra DIRS, so adding a file needs no edit here.
#   Headers are included as "<folder>/<file>.h" from the repository root.
#
# kov_tests(<lib> [DEPS t...])
#   Every tests/*_test.cpp of the folder becomes its own GoogleTest program.
include(GoogleTest)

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
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    set(exe ${lib}_${base})
    add_executable(${exe} ${t} ${helpers})
    target_link_libraries(${exe} PRIVATE ${lib} ${K_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    # The platform's own tests build these helpers from their support folder.
    if(NOT lib STREQUAL "platform")
      target_link_libraries(${exe} PRIVATE kov_test_support)
    endif()
    target_compile_definitions(${exe} PRIVATE
      KOV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      KOV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
      KOV_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "KOV_TEST=1" TIMEOUT 300)
  endforeach()
endfunction()
