# The front end's tests draw into the presentation's memory display and keep
# their goldens beside them.
target_compile_definitions(test_fe PRIVATE VAROVM_PRESENT_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/fe/golden")
# The data set's layouts are loaded as the generator writes them.
if(TARGET fegen)
  add_dependencies(test_fe fegen)
  target_compile_definitions(test_fe PRIVATE VAROVM_FEGEN="$<TARGET_FILE:fegen>")
endif()
# The in-match menus are entered over the data set as the game has it: its
# layouts, fonts and pointer, language strings and database.
if(TARGET fedata AND TARGET dbdata AND TARGET langdata)
  add_dependencies(test_fe fedata dbdata langdata)
  target_compile_definitions(test_fe PRIVATE VAROVM_GAME_DIR="${CMAKE_BINARY_DIR}/game")
endif()
# The data kit's sources, for fegen runs of the tests' own.
target_compile_definitions(test_fe PRIVATE VAROVM_FE_DATA="${CMAKE_SOURCE_DIR}/data/fe")
if(TARGET fesheet)
  add_dependencies(test_fe fesheet)
  target_compile_definitions(test_fe PRIVATE VAROVM_FESHEET="$<TARGET_FILE:fesheet>")
endif()
# The saved games' tests attach the sample database from its source.
target_compile_definitions(test_fe PRIVATE VAROVM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# savetool's checks are run as a player's files would meet them.
if(TARGET savetool)
  add_dependencies(test_fe savetool)
  target_compile_definitions(test_fe PRIVATE VAROVM_SAVETOOL="$<TARGET_FILE:savetool>")
endif()
# The in-match menus' pictures on a card come from the match look's bank.
if(TARGET lookdata)
  add_dependencies(test_fe lookdata)
endif()
# The team pages' in-match cases play a match of the install tree's kit.
if(TARGET formationdata AND TARGET motiondata AND TARGET scenedata)
  add_dependencies(test_fe formationdata motiondata scenedata)
endif()
# The knowledge files' tool and the data set it writes.
if(TARGET histtool AND TARGET histdata)
  add_dependencies(test_fe histtool histdata)
  target_compile_definitions(test_fe PRIVATE VAROVM_HISTTOOL="$<TARGET_FILE:histtool>")
endif()
# The data kit's scene tests read the viewer's models and sequences.
if(TARGET viewerdata)
  add_dependencies(test_fe viewerdata)
endif()
if(TARGET viewergen AND TARGET langtool)
  target_compile_definitions(test_fe PRIVATE VAROVM_VIEWERGEN="$<TARGET_FILE:viewergen>"
    VAROVM_LANGTOOL="$<TARGET_FILE:langtool>")
endif()
target_link_libraries(test_fe PRIVATE vm_testloopback)
