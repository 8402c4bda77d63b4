# The attract mode's tests read the sample data set's source from the tree.
target_compile_definitions(test_app PRIVATE VAROVM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# The front end's data of the data set, as the generator writes it.
if(TARGET fegen)
  add_dependencies(test_app fegen)
  target_compile_definitions(test_app PRIVATE VAROVM_FEGEN="$<TARGET_FILE:fegen>")
endif()
