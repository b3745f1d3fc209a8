# The media player's position clock: the cost of reading the position at 1 kHz and the error of
# the published position against the pipeline clock.
add_executable(MediaPlayerBench ${CMAKE_CURRENT_LIST_DIR}/MediaPlayerBench.cpp)
target_link_libraries(MediaPlayerBench PRIVATE playback benchmark::benchmark)
add_dependencies(benchmarks MediaPlayerBench)
# Opening music: a large Ogg file out of the page cache, and the length of an hour of MP3.
add_executable(MediaOpenBench ${CMAKE_CURRENT_LIST_DIR}/MediaOpenBench.cpp)
target_link_libraries(MediaOpenBench PRIVATE playback benchmark::benchmark)
add_dependencies(benchmarks MediaOpenBench)
add_executable(PlayerBench ${CMAKE_CURRENT_LIST_DIR}/PlayerBench.cpp)
target_link_libraries(PlayerBench PRIVATE playback benchmark::benchmark)
add_dependencies(benchmarks PlayerBench)
add_executable(PlaylistDeskBench ${CMAKE_CURRENT_LIST_DIR}/PlaylistDeskBench.cpp)
target_link_libraries(PlaylistDeskBench PRIVATE playback benchmark::benchmark)
add_dependencies(benchmarks PlaylistDeskBench)
add_executable(ShowCompilerBench ${CMAKE_CURRENT_LIST_DIR}/ShowCompilerBench.cpp)
target_link_libraries(ShowCompilerBench PRIVATE playback benchmark::benchmark)
add_dependencies(benchmarks ShowCompilerBench)
# The "Playlist" pane's refresh through its list control (needs an X server).
if(TARGET playbackui)
  add_executable(PlaylistPaneBench ${CMAKE_CURRENT_LIST_DIR}/PlaylistPaneBench.cpp)
  target_link_libraries(PlaylistPaneBench PRIVATE playbackui benchmark::benchmark)
  add_dependencies(benchmarks PlaylistPaneBench)
endif()
