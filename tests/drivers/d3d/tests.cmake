# korvdx, loaded from the install tree's copy; the test program carries and
# exports the display device it uses.
varovm_exports_os(test_d3d)
add_dependencies(test_d3d korvdx)
target_compile_definitions(test_d3d PRIVATE VAROVM_GAME_DIR="${CMAKE_BINARY_DIR}/game")
# The polygon engine's test scene compares with the presentation rig's thumbnails.
target_compile_definitions(test_d3d PRIVATE VAROVM_PRESENT_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/present/golden")
