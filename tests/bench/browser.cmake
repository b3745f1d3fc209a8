# The laser preview: vertex building of a 10000-point frame, flat and as beams, and painting it
# through the preview control (needs an X server).
if(TARGET apprules)
  add_executable(BrowserBench BrowserBench.cpp)
  target_link_libraries(BrowserBench PRIVATE apprules benchmark::benchmark)
  add_dependencies(benchmarks BrowserBench)
endif()
if(TARGET app)
  add_executable(PreviewPaintBench PreviewPaintBench.cpp)
  target_link_libraries(PreviewPaintBench PRIVATE app benchmark::benchmark)
  add_dependencies(benchmarks PreviewPaintBench)
endif()
