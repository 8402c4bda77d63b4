# The data-set test reads the sample database source from the tree.
target_compile_definitions(test_db PRIVATE VAROVM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# The database writer's refusals are tried on the tool itself.
if(TARGET dbtool)
  add_dependencies(test_db dbtool)
  target_compile_definitions(test_db PRIVATE VAROVM_DBTOOL="$<TARGET_FILE:dbtool>")
endif()
# The files open while the front end runs: the store's tests set its mode.
target_link_libraries(test_db PRIVATE vm_fe)
