# USB DAC families: converting and packing a 16000-point frame per family.
add_executable(UsbdacsBench ${CMAKE_CURRENT_LIST_DIR}/UsbdacsBench.cpp)
target_link_libraries(UsbdacsBench PRIVATE output benchmark::benchmark)
add_dependencies(benchmarks UsbdacsBench)
