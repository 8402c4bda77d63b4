# The data-set test reads the sample database source from the tree.
target_compile_definitions(test_db PRIVATE VAROVM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
