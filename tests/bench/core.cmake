add_executable(IldaReadBench IldaReadBench.cpp)
target_link_libraries(IldaReadBench PRIVATE core benchmark::benchmark)
add_dependencies(benchmarks IldaReadBench)
