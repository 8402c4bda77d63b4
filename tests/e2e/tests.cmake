# The end-to-end tests run the program from the install tree; they use none
# of the libraries themselves.
set_property(TARGET test_e2e PROPERTY LINK_LIBRARIES GTest::gtest GTest::gtest_main Threads::Threads)
add_dependencies(test_e2e game)
target_compile_definitions(test_e2e PRIVATE VAROVM_GAME_DIR="${CMAKE_BINARY_DIR}/game")
