# The language-string tests read the sample data set's source from the tree.
target_compile_definitions(test_shell PRIVATE VAROVM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# The movie player's tests play at the audio's music volume.
target_link_libraries(test_shell PRIVATE vm_audio)
