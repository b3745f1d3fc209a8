# Scripted USB and HID devices for the USB DAC families, and a clock whose sleeps return at once.
add_library(fakes_usb STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FakeUsb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FakeHid.cpp
)
target_link_libraries(fakes_usb PUBLIC platform Threads::Threads)
