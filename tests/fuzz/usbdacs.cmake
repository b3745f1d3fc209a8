# USB DAC replies: Helios status and firmware, LaserDock command replies, USB string descriptors.
add_executable(MakeUsbdacsSeeds MakeUsbdacsSeeds.cpp)
target_link_libraries(MakeUsbdacsSeeds PRIVATE platform)
add_custom_command(OUTPUT ${KORVANTEL_CORPUS}/usbdacs.stamp
  COMMAND MakeUsbdacsSeeds ${KORVANTEL_CORPUS}
  COMMAND ${CMAKE_COMMAND} -E touch ${KORVANTEL_CORPUS}/usbdacs.stamp
  DEPENDS MakeUsbdacsSeeds
  COMMENT "Writing the USB DAC fuzz seeds")
add_custom_target(usbdacs_seeds ALL DEPENDS ${KORVANTEL_CORPUS}/usbdacs.stamp)

korvantel_fuzz(HeliosReplyFuzz HeliosReplyFuzz.cpp helios_reply output)
add_dependencies(HeliosReplyFuzz usbdacs_seeds)
korvantel_fuzz(LaserDockReplyFuzz LaserDockReplyFuzz.cpp laserdock_reply output)
add_dependencies(LaserDockReplyFuzz usbdacs_seeds)
korvantel_fuzz(UsbStringDescriptorFuzz UsbStringDescriptorFuzz.cpp usb_string output)
add_dependencies(UsbStringDescriptorFuzz usbdacs_seeds)
