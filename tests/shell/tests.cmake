# The language-string tests read the sample data set's source from the tree.
target_compile_definitions(test_shell PRIVATE VAROVM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
