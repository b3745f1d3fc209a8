#[[
korvantel_discover_test_groups(<target> [PER_TEST] [COST_PER_TEST <tenths of a second>])

Registers the GoogleTest tests of an executable with CTest, one CTest test per test suite: the
suite's tests run in one process (--gtest_filter=<Suite>.*), in the order gtest runs them, so a
process and, for window tests, the program start once per suite instead of once per test. A
failing test is named in the suite's output ("[  FAILED  ] Suite.Test"). PER_TEST registers
every test on its own instead, for executables whose tests each need a fresh process.

The list is read from the built executable (--gtest_list_tests) after every link, as
gtest_discover_tests does, and sets <target>_TESTS to the CTest names for later property
scripts. Each group's COST (what CTest starts first) is its number of tests times
COST_PER_TEST; its TIMEOUT grows with its number of tests.
]]
set(_korvantel_groups_script ${CMAKE_CURRENT_LIST_DIR}/GTestGroupsDiscover.cmake)

function(korvantel_discover_test_groups target)
  cmake_parse_arguments(G "PER_TEST" "COST_PER_TEST" "" ${ARGN})
  if(NOT G_COST_PER_TEST)
    set(G_COST_PER_TEST 1)
  endif()
  set(mode suite)
  if(G_PER_TEST)
    set(mode test)
  endif()
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D "EXECUTABLE=$<TARGET_FILE:${target}>"
      -D "TARGET=${target}"
      -D "MODE=${mode}"
      -D "COST_PER_TEST=${G_COST_PER_TEST}"
      -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
      -D "CTEST_FILE=${ctest_file}"
      -P "${_korvantel_groups_script}"
    BYPRODUCTS "${ctest_file}"
    VERBATIM)
  # Read by CTest; a build that has not linked the executable yet has no file to read.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
