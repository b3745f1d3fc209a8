# The timeline: repaint on a pointer move (warm and cold strip caches, needs an X server) and the
# audio layer's decoding of a 10-minute file.
if(TARGET timelineui)
  add_executable(TimelineBench TimelineBench.cpp)
  target_link_libraries(TimelineBench PRIVATE timelineui benchmark::benchmark)
  add_dependencies(benchmarks TimelineBench)
endif()
