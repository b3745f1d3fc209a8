# The vision document reader, with seed documents written by the document's own writer.
add_executable(VisionSeeds VisionSeeds.cpp)
target_link_libraries(VisionSeeds PRIVATE vision)
add_custom_command(OUTPUT ${KORVANTEL_CORPUS}/vision/stamp
  COMMAND VisionSeeds ${KORVANTEL_CORPUS}/vision
  COMMAND ${CMAKE_COMMAND} -E touch ${KORVANTEL_CORPUS}/vision/stamp
  DEPENDS VisionSeeds
  COMMENT "Writing the vision document's fuzz seeds")
add_custom_target(vision_seeds ALL DEPENDS ${KORVANTEL_CORPUS}/vision/stamp)

korvantel_fuzz(VisionXmlFuzz VisionXmlFuzz.cpp vision vision)
add_dependencies(VisionXmlFuzz vision_seeds)
