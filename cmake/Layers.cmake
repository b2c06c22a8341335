# The layer check: the build fails when a source includes a layer above its own (the table is in
# cmake/CheckLayers.cmake). It runs again whenever a source changes, before anything of ours is
# compiled.
file(GLOB_RECURSE CW_LAYERED_SOURCES CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/core/*.h ${PROJECT_SOURCE_DIR}/core/*.cpp
     ${PROJECT_SOURCE_DIR}/convert/*.h ${PROJECT_SOURCE_DIR}/convert/*.cpp
     ${PROJECT_SOURCE_DIR}/joblist/*.h ${PROJECT_SOURCE_DIR}/joblist/*.cpp
     ${PROJECT_SOURCE_DIR}/app/*.h ${PROJECT_SOURCE_DIR}/app/*.cpp)
set(CW_LAYERS_STAMP ${CMAKE_BINARY_DIR}/layers.checked)
add_custom_command(OUTPUT ${CW_LAYERS_STAMP}
                   COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAMP=${CW_LAYERS_STAMP}
                           -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
                   DEPENDS ${CW_LAYERED_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
                   COMMENT "Checking the layers' includes" VERBATIM)
add_custom_target(cw_layers DEPENDS ${CW_LAYERS_STAMP})
add_dependencies(cw_options cw_layers)
