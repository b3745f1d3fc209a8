# MARL controller replies: FTDI USB, network (both generations, with the settings files) and
# serial Light USB.
add_executable(MakeMarlSeeds MakeMarlSeeds.cpp)
target_link_libraries(MakeMarlSeeds PRIVATE platform)
add_custom_command(OUTPUT ${KORVANTEL_CORPUS}/marl.stamp
  COMMAND MakeMarlSeeds ${KORVANTEL_CORPUS}
  COMMAND ${CMAKE_COMMAND} -E touch ${KORVANTEL_CORPUS}/marl.stamp
  DEPENDS MakeMarlSeeds
  COMMENT "Writing the MARL fuzz seeds")
add_custom_target(marl_seeds ALL DEPENDS ${KORVANTEL_CORPUS}/marl.stamp)

foreach(target MarlUsbReplyFuzz:marl_usb_reply MarlNetReplyFuzz:marl_net_reply MarlLightReplyFuzz:marl_light_reply)
  string(REPLACE ":" ";" parts ${target})
  list(GET parts 0 name)
  list(GET parts 1 corpus)
  korvantel_fuzz(${name} ${name}.cpp ${corpus} marlnetserver)
  add_dependencies(${name} marl_seeds)
endforeach()
