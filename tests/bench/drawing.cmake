add_executable(DrawingBench DrawingBench.cpp)
target_link_libraries(DrawingBench PRIVATE drawing benchmark::benchmark)
add_dependencies(benchmarks DrawingBench)
