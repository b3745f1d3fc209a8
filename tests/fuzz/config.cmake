# Readers of the configuration file, DMX device definitions and DMX catalogues.
add_executable(MakeConfigSeeds MakeConfigSeeds.cpp)
target_link_libraries(MakeConfigSeeds PRIVATE core)
add_custom_command(OUTPUT ${KORVANTEL_CORPUS}/config.stamp
  COMMAND MakeConfigSeeds ${KORVANTEL_CORPUS}
  COMMAND ${CMAKE_COMMAND} -E touch ${KORVANTEL_CORPUS}/config.stamp
  DEPENDS MakeConfigSeeds
  COMMENT "Writing configuration and DMX fuzz seed corpora")
add_custom_target(config_fuzz_seeds ALL DEPENDS ${KORVANTEL_CORPUS}/config.stamp)

korvantel_fuzz(ConfigurationFuzz ConfigurationFuzz.cpp config core)
korvantel_fuzz(DmxDeviceDefFuzz DmxDeviceDefFuzz.cpp dmx core)
korvantel_fuzz(DmxCatalogFuzz DmxCatalogFuzz.cpp dmxcat core)
foreach(target ConfigurationFuzz DmxDeviceDefFuzz DmxCatalogFuzz)
  add_dependencies(${target} config_fuzz_seeds)
endforeach()
