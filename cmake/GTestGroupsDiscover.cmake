# Script mode, run after each link of a GoogleTest executable (see GTestGroups.cmake): lists its
# tests and writes the CTest script that registers them, one test per suite (MODE suite) or per
# test (MODE test).
# In: EXECUTABLE, TARGET, MODE, COST_PER_TEST, WORKING_DIRECTORY, CTEST_FILE.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# Lines: "Suite." (maybe "  # TypeParam = ...") then "  Test" (maybe "  # GetParam() = ...").
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " +#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" key)
    set(tests_${key})
    if(NOT suite MATCHES "(^|/)DISABLED_")
      list(APPEND suites "${suite}")
    endif()
  elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_")
      list(APPEND tests_${key} "${test}")
    endif()
  endif()
endforeach()

function(bracket out text)
  set(${out} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

set(script "# Written by GTestGroupsDiscover.cmake from ${EXECUTABLE} --gtest_list_tests\n")
set(names)
bracket(exe "${EXECUTABLE}")
bracket(dir "${WORKING_DIRECTORY}")
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  list(LENGTH tests_${key} count)
  if(count EQUAL 0)
    continue()
  endif()
  if(MODE STREQUAL "test" OR count EQUAL 1)
    set(groups)
    foreach(test IN LISTS tests_${key})
      list(APPEND groups "${suite}.${test}")
    endforeach()
    set(size 1)
  else()
    set(groups "${suite}.*")
    set(size ${count})
  endif()
  math(EXPR timeout "600 + 60 * (${size} - 1)")
  if(timeout GREATER 3600)
    set(timeout 3600)
  endif()
  # What CTest starts first: the expected run time in tenths of a second.
  math(EXPR cost "${size} * ${COST_PER_TEST}")
  foreach(group IN LISTS groups)
    bracket(name "${group}")
    bracket(filter "--gtest_filter=${group}")
    string(APPEND script
      "add_test(${name} ${exe} ${filter})\n"
      "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${dir} TIMEOUT ${timeout} COST ${cost})\n")
    list(APPEND names "${group}")
  endforeach()
endforeach()
if(NOT names)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${EXECUTABLE} lists no test")
endif()
string(APPEND script "set(${TARGET}_TESTS \"${names}\")\n")
file(WRITE "${CTEST_FILE}" "${script}")
