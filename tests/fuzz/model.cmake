# The model's XML readers (frame sources, effects, DMX channels) through their factories, with
# seed documents written by the model's own writers.
add_executable(ModelSeeds ModelSeeds.cpp)
target_link_libraries(ModelSeeds PRIVATE model)
add_custom_command(OUTPUT ${KORVANTEL_CORPUS}/model/stamp
  COMMAND ModelSeeds ${KORVANTEL_CORPUS}/model
  COMMAND ${CMAKE_COMMAND} -E touch ${KORVANTEL_CORPUS}/model/stamp
  DEPENDS ModelSeeds
  COMMENT "Writing the model's fuzz seeds")
add_custom_target(model_seeds ALL DEPENDS ${KORVANTEL_CORPUS}/model/stamp)

korvantel_fuzz(ModelXmlFuzz ModelXmlFuzz.cpp model model)
add_dependencies(ModelXmlFuzz model_seeds)

# The project reader: whole project documents, bound, evaluated and written back.
add_executable(ProjectSeeds ProjectSeeds.cpp)
target_link_libraries(ProjectSeeds PRIVATE model)
add_custom_command(OUTPUT ${KORVANTEL_CORPUS}/project/stamp
  COMMAND ProjectSeeds ${KORVANTEL_CORPUS}/project
  COMMAND ${CMAKE_COMMAND} -E touch ${KORVANTEL_CORPUS}/project/stamp
  DEPENDS ProjectSeeds
  COMMENT "Writing the project fuzz seeds")
add_custom_target(project_seeds ALL DEPENDS ${KORVANTEL_CORPUS}/project/stamp)

korvantel_fuzz(ProjectFuzz ProjectFuzz.cpp project model)
add_dependencies(ProjectFuzz project_seeds)
