# MARL controllers: the register and second-generation emulators, loopback TCP and
# pseudo-terminal controllers, and fake vendor libraries (D2XX and the maker's two PCI
# libraries) built into their own folder, which tests put on the loader path.
set(MARL_FAKE_LIBRARY_DIR ${PROJECT_BINARY_DIR}/fakelib CACHE INTERNAL "Folder of the fake vendor libraries")

add_library(fakes_marl_emulator STATIC ${CMAKE_CURRENT_LIST_DIR}/MarlControllerEmulator.cpp)
target_include_directories(fakes_marl_emulator PUBLIC ${PROJECT_SOURCE_DIR})

add_library(fakes_marl STATIC ${CMAKE_CURRENT_LIST_DIR}/FakeMarlControllers.cpp)
target_link_libraries(fakes_marl PUBLIC fakes_marl_emulator platform Threads::Threads)

add_library(fake_ftd2xx SHARED ${CMAKE_CURRENT_LIST_DIR}/MarlFakeFtdi.cpp)
target_link_libraries(fake_ftd2xx PRIVATE fakes_marl_emulator Threads::Threads)

add_library(fake_devicelaser SHARED ${CMAKE_CURRENT_LIST_DIR}/MarlFakePci.cpp)
target_compile_definitions(fake_devicelaser PRIVATE MARL_FAKE_ACCESSOR=FakeDeviceLaser)
add_library(fake_3in1laser SHARED ${CMAKE_CURRENT_LIST_DIR}/MarlFakePci.cpp)
target_compile_definitions(fake_3in1laser PRIVATE MARL_FAKE_ACCESSOR=FakeThreeInOne MARL_FAKE_THREE_IN_ONE)

foreach(fake fake_ftd2xx fake_devicelaser fake_3in1laser)
  target_include_directories(${fake} PRIVATE ${PROJECT_SOURCE_DIR})
  # Each fake keeps its own state: its calls bind inside itself, never to a twin's symbols.
  target_link_options(${fake} PRIVATE -Wl,-Bsymbolic)
  set_target_properties(${fake} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${MARL_FAKE_LIBRARY_DIR})
endforeach()
set_target_properties(fake_ftd2xx PROPERTIES OUTPUT_NAME ftd2xx)
set_target_properties(fake_devicelaser PROPERTIES OUTPUT_NAME DeviceLaser)
set_target_properties(fake_3in1laser PROPERTIES OUTPUT_NAME 3IN1Laser)
