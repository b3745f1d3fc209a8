# The laser preview: vertex building of a 10000-point frame, flat and as beams.
if(TARGET apprules)
  add_executable(BrowserBench BrowserBench.cpp)
  target_link_libraries(BrowserBench PRIVATE apprules benchmark::benchmark)
  add_dependencies(benchmarks BrowserBench)
endif()
