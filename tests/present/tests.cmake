# The presentation's tests load the recording test driver (built with the
# driver tests; the install tree holds all its variants) from a temporary
# install tree, and compare frames with the goldens kept beside them.
add_dependencies(test_present korvtest korvv103 korvv105 korvnoabout korvnostate korvnoidle)
target_compile_definitions(test_present PRIVATE VAROVM_TEST_DRIVER_DIR="$<TARGET_FILE_DIR:korvtest>"
                           VAROVM_PRESENT_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/present/golden")
# The replay tool's sample and check run from the control tests.
if(TARGET replaytool)
  add_dependencies(test_present replaytool)
  target_compile_definitions(test_present PRIVATE VAROVM_REPLAYTOOL="$<TARGET_FILE:replaytool>")
endif()
# The match look's tests read what lookgen writes and its own library.
if(TARGET lookgen)
  add_dependencies(test_present lookgen)
  target_link_libraries(test_present PRIVATE vm_look)
  target_compile_definitions(test_present PRIVATE VAROVM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             VAROVM_LOOKGEN="$<TARGET_FILE:lookgen>"
                             VAROVM_LOOK_GAMEDIR="${CMAKE_BINARY_DIR}/game")
endif()
# The dump tools read the look kit's files in the install tree as the game
# names them: tool, command, file, a name the presentation looks up there.
if(TARGET lookgen AND TARGET objtool AND TARGET shapetool AND TARGET bigtool)
  set(VAROVM_LOOK_DUMPS
      "objtool|dump|ingame/player/models/HIG_90.PC|gk_open_right_hand1"
      "objtool|dump|ingame/player/models/LOW_30.PC|RFoot"
      "objtool|dump|ingame/player/models/shadow.pc|LFoot"
      "shapetool|dump|ingame/player/textures/PK041h.FSH|hulg"
      "shapetool|dump|ingame/player/textures/HHIG_70.FSH|fh05"
      "shapetool|dump|ingame/misc/misc16.fsh|net3"
      "shapetool|dump|ingame/misc/b08_10.fsh|bl11"
      "shapetool|dump|fe/ingame/ingame.fsh|snik"
      "bigtool|list|ingame/stadium/esta___d.big|stad_e.pc"
      "bigtool|list|ingame/stadium/trophy.big|trophy.fsh"
      "bigtool|list|fe/pack/fefonts.big|eras36.ffn")
  # (Names of our own: this file is read inside the caller's loop.)
  foreach(lookrow ${VAROVM_LOOK_DUMPS})
    string(REPLACE "|" ";" lookcells "${lookrow}")
    list(GET lookcells 0 looktool)
    list(GET lookcells 1 lookcommand)
    list(GET lookcells 2 lookfile)
    list(GET lookcells 3 lookname)
    add_test(NAME LookDump.${lookfile} COMMAND ${looktool} ${lookcommand} ${CMAKE_BINARY_DIR}/game/${lookfile})
    set_tests_properties(LookDump.${lookfile} PROPERTIES PASS_REGULAR_EXPRESSION "${lookname}" LABELS present
                         TIMEOUT ${VAROVM_TEST_TIMEOUT} PROCESSORS 2)
  endforeach()
endif()
# The headless friendly of the overlay tests and the demo match's frames
# play over the install tree's database, match kit and look kit.
if(TARGET dbdata AND TARGET formationdata AND TARGET motiondata AND TARGET scenedata AND TARGET lookdata
   AND TARGET langdata)
  add_dependencies(test_present dbdata formationdata motiondata scenedata lookdata langdata)
  target_compile_definitions(test_present PRIVATE VAROVM_GAME_DIR="${CMAKE_BINARY_DIR}/game")
  if(TARGET fedata)
    add_dependencies(test_present fedata)
  endif()
endif()
# The demo's sound is heard over the sound kit the data build writes, and
# judged by the kit's own table of what each effect sounds like.
if(TARGET vm_soundkit AND TARGET sounddata AND DEFINED VAROVM_GAME_DIR)
  add_dependencies(test_present sounddata)
  target_link_libraries(test_present PRIVATE vm_soundkit)
  target_compile_definitions(test_present PRIVATE VAROVM_SOUNDKIT_SOURCE="${CMAKE_SOURCE_DIR}")
endif()

# The demo match's tests start it as the front end's launch screen does. The
# front end's fonts, colours and pointer reach the presentation through the
# calls it registers when linked (shell/fecalls.h): the whole library comes
# in, as in the program, though no test names the file that registers them.
target_link_options(test_present PRIVATE "LINKER:--whole-archive" "$<TARGET_FILE:vm_fe>" "LINKER:--no-whole-archive")
target_link_libraries(test_present PRIVATE vm_fe)
# In shards, but for a process of their own each: the card and demo frame
# tests still lean on what other tests leave set (an open figure kit, the
# scene's textures, the camera), and the tests that play or listen to a match
# take seconds each, which a shard would add up.
set(VAROVM_TEST_OWN "CardFrame.*:DemoFrame.*:PlayMatch.TheCameraFollowsEachKickOffAndRestart:HudShown.*:DemoSound.*:DemoEnd.*:StadiumFrame.EveryVenueHasGreenTurf")
