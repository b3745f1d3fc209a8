# Update server data: signed manifests and packages (gzip tar). The seed writer shares the
# Updater tests' fixtures, so these targets exist when the tests are built too.
if(TARGET updaterfixtures)
  add_executable(MakeUpdaterSeeds MakeUpdaterSeeds.cpp)
  target_link_libraries(MakeUpdaterSeeds PRIVATE updaterfixtures)
  add_custom_command(OUTPUT ${KORVANTEL_CORPUS}/updater.stamp
    COMMAND MakeUpdaterSeeds ${KORVANTEL_CORPUS}
    COMMAND ${CMAKE_COMMAND} -E touch ${KORVANTEL_CORPUS}/updater.stamp
    DEPENDS MakeUpdaterSeeds
    COMMENT "Writing the update fuzz seeds")
  add_custom_target(updater_seeds ALL DEPENDS ${KORVANTEL_CORPUS}/updater.stamp)

  korvantel_fuzz(UpdateManifestFuzz UpdateManifestFuzz.cpp update_manifest updater)
  add_dependencies(UpdateManifestFuzz updater_seeds)
  korvantel_fuzz(UpdatePackageFuzz UpdatePackageFuzz.cpp update_package updater)
  add_dependencies(UpdatePackageFuzz updater_seeds)
endif()
