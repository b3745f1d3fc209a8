# A fake sound system (FakeAudioOutput) for the sound-card family.
add_library(fakes_audio STATIC ${CMAKE_CURRENT_LIST_DIR}/FakeAudioOutput.cpp)
target_include_directories(fakes_audio PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(fakes_audio PUBLIC platform Threads::Threads)
