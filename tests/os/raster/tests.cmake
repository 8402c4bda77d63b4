target_compile_definitions(test_raster PRIVATE VAROVM_RASTER_GOLDEN="${CMAKE_SOURCE_DIR}/tests/os/raster/golden")
