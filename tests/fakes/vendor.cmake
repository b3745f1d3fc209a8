# Fake vendor libraries of the library-driven DAC families (EasyLase, Minilumax, Marl, QM2000,
# Showtacle, "*.mld" plug-ins), built into their own folder that the family tests put on the
# loader path. Each fake logs its calls and answers what the test scripts (VendorFake.h); each
# is built a second time, under another name, with one exported name missing.
set(VENDOR_FAKE_LIBRARY_DIR ${PROJECT_BINARY_DIR}/fakevendor CACHE INTERNAL "Folder of the fake vendor-family libraries")

# vendor_fake(<target> <source> <library name> [PLUGIN]): lib<name>.so and lib<name>_missing.so,
# or <name>.mld and <name>_missing.mld for a plug-in.
function(vendor_fake target source name)
  set(prefix lib)
  set(suffix .so)
  if(ARGC GREATER 3 AND ARGV3 STREQUAL "PLUGIN")
    set(prefix "")
    set(suffix .mld)
  endif()
  foreach(variant "" _missing)
    add_library(${target}${variant} SHARED ${CMAKE_CURRENT_LIST_DIR}/${source})
    target_include_directories(${target}${variant} PRIVATE ${PROJECT_SOURCE_DIR})
    # Each fake keeps its own state: its calls bind inside itself, never to a twin's symbols.
    target_link_options(${target}${variant} PRIVATE -Wl,-Bsymbolic)
    set_target_properties(${target}${variant} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${VENDOR_FAKE_LIBRARY_DIR} OUTPUT_NAME ${name}${variant} PREFIX "${prefix}" SUFFIX ${suffix})
  endforeach()
  target_compile_definitions(${target}_missing PRIVATE FAKE_MISSING_NAME)
endfunction()

vendor_fake(fake_marlnetserver FakeMarlNetServer.cpp MarlFake)
vendor_fake(fake_qvlaser FakeQvlaser.cpp qvlaser)
vendor_fake(fake_lumax FakeLumax.cpp lumax)
vendor_fake(fake_mld FakeMld.cpp fakeplugin PLUGIN)
vendor_fake(fake_ld2000 FakeLd2000.cpp ld2000)
vendor_fake(fake_stcldevices FakeStclDevices.cpp StclDevices)
