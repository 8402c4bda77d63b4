# The Glide driver and its stand-in, loaded from the install tree's copies;
# the test program carries and exports the stand-ins they use.
varovm_exports_os(test_glide)
add_dependencies(test_glide glide2x korvfx1 glide3x korvfx2)
target_compile_definitions(test_glide PRIVATE VAROVM_GAME_DIR="${CMAKE_BINARY_DIR}/game")
# The polygon engine's test scene compares with the presentation rig's thumbnails.
target_compile_definitions(test_glide PRIVATE VAROVM_PRESENT_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/present/golden")
