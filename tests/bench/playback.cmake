add_executable(PlayerBench ${CMAKE_CURRENT_LIST_DIR}/PlayerBench.cpp)
target_link_libraries(PlayerBench PRIVATE playback benchmark::benchmark)
add_dependencies(benchmarks PlayerBench)
