# The drawing document reader, with seed documents written by the drawing's own writer.
add_executable(DrawingSeeds DrawingSeeds.cpp)
target_link_libraries(DrawingSeeds PRIVATE drawing)
add_custom_command(OUTPUT ${KORVANTEL_CORPUS}/drawing/stamp
  COMMAND DrawingSeeds ${KORVANTEL_CORPUS}/drawing
  COMMAND ${CMAKE_COMMAND} -E touch ${KORVANTEL_CORPUS}/drawing/stamp
  DEPENDS DrawingSeeds
  COMMENT "Writing the drawing's fuzz seeds")
add_custom_target(drawing_seeds ALL DEPENDS ${KORVANTEL_CORPUS}/drawing/stamp)

korvantel_fuzz(DrawingXmlFuzz DrawingXmlFuzz.cpp drawing drawing)
add_dependencies(DrawingXmlFuzz drawing_seeds)
