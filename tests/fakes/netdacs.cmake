# Loopback fakes of the network DACs: an Ether Dream DAC and an IDN server (127.0.0.x only).
add_library(fakes_netdacs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FakeEtherdreamDac.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FakeEtherdreamFirmware.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FakeIdnServer.cpp
)
target_link_libraries(fakes_netdacs PUBLIC output platform Threads::Threads)
