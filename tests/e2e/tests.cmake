# The end-to-end tests run the program from the install tree; they use none
# of the libraries themselves.
set_property(TARGET test_e2e PROPERTY LINK_LIBRARIES GTest::gtest GTest::gtest_main Threads::Threads)
add_dependencies(test_e2e game)
target_compile_definitions(test_e2e PRIVATE VAROVM_GAME_DIR="${CMAKE_BINARY_DIR}/game")
# The pictures the start-up shows, as the data tools drew them.
target_compile_definitions(test_e2e PRIVATE
  VAROVM_LEGAL_PICTURE="${CMAKE_BINARY_DIR}/titlepictures/legaleng.ppm"
  VAROVM_TITLE_PICTURE="${CMAKE_BINARY_DIR}/titlepictures/titlengl.ppm")
# One program runs per install tree (a second start only raises the first and
# ends): each test, in a process of its own, runs it in its own copy of the
# tree, so they run side by side.
# The database tool writes user files as the front end keeps them.
add_dependencies(test_e2e dbtool)
target_compile_definitions(test_e2e PRIVATE VAROVM_DBTOOL="$<TARGET_FILE:dbtool>")
# Pictures are compared as the presentation rig compares them (its thumbnails).
target_compile_definitions(test_e2e PRIVATE VAROVM_PRESENT_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/present/golden")
