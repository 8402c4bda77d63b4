# The attract mode's tests read the sample data set's source from the tree.
target_compile_definitions(test_app PRIVATE VAROVM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
