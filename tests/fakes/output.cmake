# A recording driver family for the output framework, the runner and the players' tests.
if(TARGET output)
  add_library(fake_drivers STATIC ${CMAKE_CURRENT_LIST_DIR}/FakeDrivers.cpp)
  target_link_libraries(fake_drivers PUBLIC output)
endif()
