# The linked peers' process tests run the relay and two peers over the
# install tree's database and kit.
if(TARGET linkrelay AND TARGET linkpeer AND TARGET modemsim AND TARGET dbdata AND TARGET formationdata AND TARGET motiondata
   AND TARGET scenedata)
  add_dependencies(test_runner linkrelay linkpeer modemsim dbdata formationdata motiondata scenedata)
  target_compile_definitions(test_runner PRIVATE VAROVM_LINKRELAY="$<TARGET_FILE:linkrelay>"
                             VAROVM_LINKPEER="$<TARGET_FILE:linkpeer>" VAROVM_MODEMSIM="$<TARGET_FILE:modemsim>"
                             VAROVM_GAME_DIR="${CMAKE_BINARY_DIR}/game")
endif()
# The two linked peers run at time scale 16, where the link's dead-link
# time-out is under a second of real time: they run apart from each other
# and beside at most one other test on a small machine, so that none starves
# a peer for that long.
set(VAROVM_TEST_SERIAL "^LinkPeers[.]")
# Nor do they share a shard's process with other tests.
set(VAROVM_TEST_OWN "LinkPeers.*")
