# Builds this project inside another CMake project (add_subdirectory into a temporary build) and
# checks that the data shipped beside the program lands beside the program, inside that build
# tree. Only the configuration and the copying of the data run: nothing is compiled.
#   cmake -DSOURCE=<this source tree> -DWORK=<scratch folder> -DGENERATOR=<generator>
#         -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> -P EnclosedBuild.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/outer")
file(WRITE "${WORK}/outer/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(Enclosing LANGUAGES C CXX)
set(KORVANTEL_TESTS OFF)
set(KORVANTEL_BENCH OFF)
set(KORVANTEL_FUZZ OFF)
add_subdirectory(\"${SOURCE}\" korvantel)
file(GENERATE OUTPUT \"\${CMAKE_BINARY_DIR}/program-folder.txt\" CONTENT \"$<TARGET_FILE_DIR:Korvantel>\")
")
set(build "${WORK}/build")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${WORK}/outer" -B "${build}" -G "${GENERATOR}"
                        "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the enclosing project failed (${rc}):\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --target shipped_data
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "copying the shipped data failed (${rc}):\n${out}")
endif()

file(READ "${build}/program-folder.txt" programs)
string(FIND "${programs}/" "${build}/" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "the program is built outside the build tree: '${programs}'")
endif()
foreach(file DMX/Devices/korvantel.cat "TestFrames/Square.ild" "TestFrames/Corner Dots.ild")
  if(NOT EXISTS "${programs}/${file}")
    message(FATAL_ERROR "'${file}' is not beside the program in '${programs}'")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
