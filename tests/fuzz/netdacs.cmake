# Network DAC replies: Ether Dream responses, statuses and broadcasts; IDN-Hello replies.
add_executable(MakeNetdacsSeeds MakeNetdacsSeeds.cpp)
target_link_libraries(MakeNetdacsSeeds PRIVATE output)
add_custom_command(OUTPUT ${KORVANTEL_CORPUS}/netdacs.stamp
  COMMAND MakeNetdacsSeeds ${KORVANTEL_CORPUS}
  COMMAND ${CMAKE_COMMAND} -E touch ${KORVANTEL_CORPUS}/netdacs.stamp
  DEPENDS MakeNetdacsSeeds
  COMMENT "Writing the network DAC fuzz seeds")
add_custom_target(netdacs_seeds ALL DEPENDS ${KORVANTEL_CORPUS}/netdacs.stamp)

korvantel_fuzz(EtherdreamReplyFuzz EtherdreamReplyFuzz.cpp etherdream_reply output)
add_dependencies(EtherdreamReplyFuzz netdacs_seeds)
korvantel_fuzz(IdnHelloReplyFuzz IdnHelloReplyFuzz.cpp idn_hello_reply output)
add_dependencies(IdnHelloReplyFuzz netdacs_seeds)
