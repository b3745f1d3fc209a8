add_executable(EffectChainBench EffectChainBench.cpp)
target_link_libraries(EffectChainBench PRIVATE model benchmark::benchmark)
add_dependencies(benchmarks EffectChainBench)

add_executable(FrameSourceBench FrameSourceBench.cpp)
target_link_libraries(FrameSourceBench PRIVATE model benchmark::benchmark)
add_dependencies(benchmarks FrameSourceBench)

add_executable(ProjectBench ProjectBench.cpp)
target_link_libraries(ProjectBench PRIVATE model benchmark::benchmark)
add_dependencies(benchmarks ProjectBench)
