add_executable(ShowFrameBench ShowFrameBench.cpp)
target_link_libraries(ShowFrameBench PRIVATE model ZLIB::ZLIB benchmark::benchmark)
add_dependencies(benchmarks ShowFrameBench)
