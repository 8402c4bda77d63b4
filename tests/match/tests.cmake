# The match data kit's tests run its generators and dump tool.
if(TARGET formationgen AND TARGET matchdump AND TARGET motiongen AND TARGET scenegen AND TARGET probe)
  add_dependencies(test_match formationgen matchdump motiongen scenegen probe)
  target_compile_definitions(test_match PRIVATE VAROVM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             VAROVM_FORMATIONGEN="$<TARGET_FILE:formationgen>"
                             VAROVM_MATCHDUMP="$<TARGET_FILE:matchdump>"
                             VAROVM_MOTIONGEN="$<TARGET_FILE:motiongen>"
                             VAROVM_SCENEGEN="$<TARGET_FILE:scenegen>"
                             VAROVM_PROBE="$<TARGET_FILE:probe>")
endif()

# The match runner's tests play over the install tree's database and kit.
if(TARGET dbdata AND TARGET formationdata AND TARGET motiondata AND TARGET scenedata)
  add_dependencies(test_match dbdata formationdata motiondata scenedata)
  target_link_libraries(test_match PRIVATE vm_matchkit)
  target_compile_definitions(test_match PRIVATE VAROVM_GAME_DIR="${CMAKE_BINARY_DIR}/game")
endif()

# Beside the engine: the runner's tests, and the match loop's with the
# presentation and the match sound it drives.
target_link_libraries(test_match PRIVATE vm_runner vm_present)
