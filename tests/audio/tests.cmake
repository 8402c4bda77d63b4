# The sound data kit's tests run its steps and read the files back through
# the game's readers.
if(TARGET vm_soundkit)
  target_link_libraries(test_audio PRIVATE vm_soundkit)
  target_compile_definitions(test_audio PRIVATE VAROVM_SOUNDKIT_SOURCE="${CMAKE_SOURCE_DIR}"
                             VAROVM_SOUNDKIT_TESTDIR="${CMAKE_BINARY_DIR}/soundkittest")
endif()
