# The language-string tests read the sample data set's source from the tree.
target_compile_definitions(test_shell PRIVATE VAROVM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# The movie player's tests play at the audio's music volume.
target_link_libraries(test_shell PRIVATE vm_audio)
# The data set's short movies are played as the install tree has them.
if(TARGET moviedata)
  add_dependencies(test_shell moviedata)
  target_compile_definitions(test_shell PRIVATE VAROVM_VIDEO_DIR="${CMAKE_BINARY_DIR}/game/cd/VIDEO")
endif()
