#[[
How the targets are compiled and linked, beyond their own CMakeLists: what keeps the three
configurations of the test command (optimised benchmarks, AddressSanitizer with the fuzz targets,
ThreadSanitizer) within their time on a small machine.
 - korvantel_find_wx(<components>): wxWidgets found once per set of components; every later
   call with the same set takes the first one's results (wx-config is slow to ask).
 - korvantel_pch_hosts_for_tests(): the test executables' precompiled headers, made in the
   folder that found GoogleTest.
 - korvantel_finish_targets(): called once at the end of the root CMakeLists, over every target:
   fuzzer coverage for the libraries (what the fuzz targets exercise) and precompiled headers
   (the standard library, wx, GoogleTest) shared by the targets of one kind.
]]

option(KORVANTEL_PCH "Precompile the standard, wx and GoogleTest headers once per kind of target" ON)
option(KORVANTEL_UNITY "Compile the sources of a target in batches (unity build); OFF compiles file by file" ON)
set(KORVANTEL_UNITY_BATCH 8 CACHE STRING "Sources compiled together in one unity batch")

# Every target made after this point compiles its sources in batches: headers are parsed and
# templates instantiated once per batch instead of once per file. Sources with options of their
# own compile alone.
if(KORVANTEL_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KORVANTEL_UNITY_BATCH})
endif()

# Sanitizer reports need function names and lines, not variables: line tables make the objects
# and links of the sanitizer builds much smaller. lld links them several times faster.
macro(korvantel_sanitizer_build_options)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
  find_program(KORVANTEL_LLD ld.lld)
  if(KORVANTEL_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endmacro()

set(_korvantel_wx_vars wxWidgets_FOUND wxWidgets_INCLUDE_DIRS wxWidgets_LIBRARIES wxWidgets_LIBRARY_DIRS
    wxWidgets_DEFINITIONS wxWidgets_DEFINITIONS_DEBUG wxWidgets_CXX_FLAGS wxWidgets_USE_FILE)

macro(korvantel_find_wx)
  string(REPLACE ";" "_" _kw_key "${ARGN}")
  get_property(_kw_known GLOBAL PROPERTY KORVANTEL_WX_${_kw_key} SET)
  if(NOT _kw_known)
    find_package(wxWidgets 3.2 REQUIRED COMPONENTS ${ARGN})
    foreach(_kw_var ${_korvantel_wx_vars})
      set_property(GLOBAL PROPERTY KORVANTEL_WX_${_kw_key}_${_kw_var} "${${_kw_var}}")
    endforeach()
    set_property(GLOBAL PROPERTY KORVANTEL_WX_${_kw_key} TRUE)
    # Any set will do for the compile flags of the precompiled wx headers.
    set_property(GLOBAL PROPERTY KORVANTEL_WX_ANY ${_kw_key})
  endif()
  foreach(_kw_var ${_korvantel_wx_vars})
    get_property(${_kw_var} GLOBAL PROPERTY KORVANTEL_WX_${_kw_key}_${_kw_var})
  endforeach()
endmacro()

# Every build-system target below a directory.
function(_korvantel_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _korvantel_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Whether a target links platform, wx or GoogleTest, directly or through the project's libraries.
function(_korvantel_links target out_platform out_wx out_gtest)
  set(seen)
  set(todo ${target})
  set(platform FALSE)
  set(wx FALSE)
  set(gtest FALSE)
  while(todo)
    list(POP_FRONT todo item)
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "(^-l|/lib)wx_")
      set(wx TRUE)
    elseif(item MATCHES "^GTest::")
      set(gtest TRUE)
    elseif(TARGET ${item})
      if(item STREQUAL "platform")
        set(platform TRUE)
      endif()
      get_target_property(imported ${item} IMPORTED)
      if(NOT imported)
        get_target_property(type ${item} TYPE)
        set(props INTERFACE_LINK_LIBRARIES)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
          list(APPEND props LINK_LIBRARIES)
        endif()
        foreach(prop ${props})
          get_target_property(links ${item} ${prop})
          if(links)
            foreach(link ${links})
              string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
              list(APPEND todo ${link})
            endforeach()
          endif()
        endforeach()
      endif()
    endif()
  endwhile()
  set(${out_platform} ${platform} PARENT_SCOPE)
  set(${out_wx} ${wx} PARENT_SCOPE)
  set(${out_gtest} ${gtest} PARENT_SCOPE)
endfunction()

set(_korvantel_pch_std
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint> <cstdlib> <cstring>
  <exception> <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <set>
  <span> <stdexcept> <string> <string_view> <system_error> <thread> <utility> <vector>)

# The target whose precompiled headers the targets of one kind reuse: the same position-
# independence, threads, sanitizer and coverage flags and the same macros as they have, since
# clang refuses a precompiled header built otherwise. Only targets that link platform take one.
function(_korvantel_pch_host kind out)
  set(host korvantel_pch_${kind})
  set(${out} ${host} PARENT_SCOPE)
  if(TARGET ${host})
    return()
  endif()
  set(source ${PROJECT_BINARY_DIR}/pch/${kind}.cpp)
  file(WRITE ${source} "// Compiled only for its precompiled headers.\n")
  add_library(${host} OBJECT ${source})
  # What every target that links platform compiles with (GStreamer's flags bring -pthread).
  target_link_libraries(${host} PRIVATE Threads::Threads PkgConfig::GSTREAMER)
  set(headers ${_korvantel_pch_std})
  if(kind MATCHES "test|exe")
    # Executables: position-independent as executables are, without the fuzzers' coverage.
    set_target_properties(${host} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${host} PRIVATE -fPIE)
    if(kind MATCHES "test")
      target_link_libraries(${host} PRIVATE GTest::gtest GTest::gmock)
      list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
    endif()
  elseif(KORVANTEL_FUZZ)
    target_compile_options(${host} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  if(kind MATCHES "wx")
    get_property(key GLOBAL PROPERTY KORVANTEL_WX_ANY)
    foreach(var INCLUDE_DIRS DEFINITIONS CXX_FLAGS)
      get_property(wx_${var} GLOBAL PROPERTY KORVANTEL_WX_${key}_wxWidgets_${var})
    endforeach()
    target_include_directories(${host} SYSTEM PRIVATE ${wx_INCLUDE_DIRS})
    target_compile_definitions(${host} PRIVATE ${wx_DEFINITIONS})
    target_compile_options(${host} PRIVATE ${wx_CXX_FLAGS})
    list(APPEND headers <wx/wx.h>)
  endif()
  target_precompile_headers(${host} PRIVATE ${headers})
endfunction()

# Called where GoogleTest was found: its imported targets are seen from that folder down only.
function(korvantel_pch_hosts_for_tests)
  if(KORVANTEL_PCH)
    _korvantel_pch_host(test host)
    get_property(wx GLOBAL PROPERTY KORVANTEL_WX_ANY)
    if(wx)
      _korvantel_pch_host(wxtest host)
    endif()
  endif()
endfunction()

function(korvantel_finish_targets)
  _korvantel_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR target MATCHES "^korvantel_pch_")
      continue()
    endif()
    set(library FALSE)
    if(type MATCHES "LIBRARY")
      set(library TRUE)
    endif()
    # Coverage for the fuzzers reaches into the libraries they exercise; the fuzz targets add
    # their own. Test executables never run under a fuzzer.
    if(KORVANTEL_FUZZ AND library)
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    if(NOT KORVANTEL_PCH)
      continue()
    endif()
    get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
    get_target_property(own_pch ${target} PRECOMPILE_HEADERS)
    get_target_property(reuses ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(visibility OR own_pch OR reuses)
      continue()
    endif()
    _korvantel_links(${target} platform wx gtest)
    if(NOT platform)
      continue()
    elseif(library)
      set(kind lib)
    elseif(gtest)
      set(kind test)
    else()
      # Other programs (benchmarks, seed writers); fuzz targets compile with their coverage.
      get_target_property(options ${target} COMPILE_OPTIONS)
      if("-fsanitize=fuzzer-no-link" IN_LIST options)
        continue()
      endif()
      set(kind exe)
    endif()
    if(wx)
      string(PREPEND kind wx)
    endif()
    _korvantel_pch_host(${kind} host)
    target_precompile_headers(${target} REUSE_FROM ${host})
  endforeach()
endfunction()
