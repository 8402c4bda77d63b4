# The sound data kit's tests read the kit the data build wrote into the game
# folder back through the game's readers, and run steps again where they
# check that a run writes the same bytes.
if(TARGET vm_soundkit)
  target_link_libraries(test_audio PRIVATE vm_soundkit)
  target_compile_definitions(test_audio PRIVATE VAROVM_SOUNDKIT_SOURCE="${CMAKE_SOURCE_DIR}"
                             VAROVM_SOUNDKIT_TESTDIR="${CMAKE_BINARY_DIR}/soundkittest"
                             VAROVM_SOUNDKIT_GAMEDIR="${CMAKE_BINARY_DIR}/game")
endif()
# In shards, but for the sound kit's longest runs, a process each so that no
# shard adds them up.
set(VAROVM_TEST_OWN "SoundKit.EveryLoopEndsOnItsLastFrame:SoundKit.EffectsAndCrowdAreTheSameBytesOnEveryRun:SoundKit.EveryRowTeamAndPlayerIsSpoken")
