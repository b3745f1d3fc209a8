# The media player's reader of Ogg page headers (the chains of a chained file); seeds are small
# chained files made by hand.
if(TARGET playback)
  add_executable(MakePlaybackSeeds MakePlaybackSeeds.cpp)
  target_link_libraries(MakePlaybackSeeds PRIVATE platform)
  target_include_directories(MakePlaybackSeeds PRIVATE ${PROJECT_SOURCE_DIR})
  add_custom_command(OUTPUT ${KORVANTEL_CORPUS}/playback.stamp
    COMMAND MakePlaybackSeeds ${KORVANTEL_CORPUS}
    COMMAND ${CMAKE_COMMAND} -E touch ${KORVANTEL_CORPUS}/playback.stamp
    DEPENDS MakePlaybackSeeds
    COMMENT "Writing the Ogg chain fuzz seeds")
  add_custom_target(playback_seeds ALL DEPENDS ${KORVANTEL_CORPUS}/playback.stamp)
  korvantel_fuzz(OggChainsFuzz OggChainsFuzz.cpp ogg_chains playback)
  add_dependencies(OggChainsFuzz playback_seeds)
endif()
