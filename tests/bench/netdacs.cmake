# Network DACs on loopback: Ether Dream stream underflows at 30/65 kpps, IDN frame jitter.
# The fakes are compiled in directly: benchmark builds have no test targets.
add_executable(NetdacsBench NetdacsBench.cpp
  ${PROJECT_SOURCE_DIR}/tests/fakes/FakeEtherdreamDac.cpp
  ${PROJECT_SOURCE_DIR}/tests/fakes/FakeEtherdreamFirmware.cpp
  ${PROJECT_SOURCE_DIR}/tests/fakes/FakeIdnServer.cpp)
target_link_libraries(NetdacsBench PRIVATE output benchmark::benchmark Threads::Threads)
add_dependencies(benchmarks NetdacsBench)
