# The document readers: show documents, show frame files, playlists, desk files, show maps and
# the document factory, with seeds written by their own writers.
add_executable(DocsSeeds DocsSeeds.cpp)
target_link_libraries(DocsSeeds PRIVATE playback)
add_custom_command(OUTPUT ${KORVANTEL_CORPUS}/docs/stamp
  COMMAND DocsSeeds ${KORVANTEL_CORPUS}/docs
  COMMAND ${CMAKE_COMMAND} -E touch ${KORVANTEL_CORPUS}/docs/stamp
  DEPENDS DocsSeeds
  COMMENT "Writing the documents' fuzz seeds")
add_custom_target(docs_seeds ALL DEPENDS ${KORVANTEL_CORPUS}/docs/stamp)

foreach(target ShowDocument:show:model ShowFrameFile:showframe:model Playlist:playlist:playback
               DeskFile:desk:playback ShowMap:showmap:playback DocumentFactory:factory:playback)
  string(REPLACE ":" ";" parts ${target})
  list(GET parts 0 name)
  list(GET parts 1 corpus)
  list(GET parts 2 lib)
  korvantel_fuzz(${name}Fuzz ${name}Fuzz.cpp docs/${corpus} ${lib})
  add_dependencies(${name}Fuzz docs_seeds)
endforeach()
