# The laser preview: vertex building of a 10000-point frame, flat and as beams, and painting it
# through the preview control (needs an X server).
if(TARGET uirules)
  add_executable(BrowserBench BrowserBench.cpp)
  target_link_libraries(BrowserBench PRIVATE uirules benchmark::benchmark)
  add_dependencies(benchmarks BrowserBench)
endif()
if(TARGET ui)
  add_executable(PreviewPaintBench PreviewPaintBench.cpp)
  target_link_libraries(PreviewPaintBench PRIVATE ui benchmark::benchmark)
  add_dependencies(benchmarks PreviewPaintBench)
endif()
