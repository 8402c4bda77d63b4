# The match data kit: the formation archive and the figure's motions from
# data/match, the dump tool of the match data files and the pose drawer.
# The kit's generators are a library of their own: the tools and the match
# runner make the same bytes.
add_library(vm_matchkit STATIC EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tools/formationkit.cpp
            ${CMAKE_SOURCE_DIR}/tools/motionkit.cpp ${CMAKE_SOURCE_DIR}/tools/scenekit.cpp)
target_include_directories(vm_matchkit PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(vm_matchkit PUBLIC vm_match)

add_executable(formationgen ${CMAKE_SOURCE_DIR}/tools/formationgen.cpp)
target_link_libraries(formationgen PRIVATE vm_matchkit)

add_executable(matchdump ${CMAKE_SOURCE_DIR}/tools/matchdump.cpp)
target_include_directories(matchdump PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(matchdump PRIVATE vm_match)

set(VAROVM_MATCH_SOURCE ${CMAKE_SOURCE_DIR}/data/match)
set(VAROVM_MATCH_OUT ${CMAKE_BINARY_DIR}/game/common)
varovm_data_command(
  OUTPUT ${VAROVM_MATCH_OUT}/gen4tbls.viv
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VAROVM_MATCH_OUT}
  COMMAND formationgen ${VAROVM_MATCH_SOURCE}/formations.txt ${VAROVM_MATCH_OUT}/gen4tbls.viv
  DEPENDS formationgen ${VAROVM_MATCH_SOURCE}/formations.txt
  COMMENT "formation archive into ${VAROVM_MATCH_OUT}")
add_custom_target(formationdata DEPENDS ${VAROVM_MATCH_OUT}/gen4tbls.viv)
add_dependencies(game formationdata)

# The figure's motions: motiongen writes anim.mo and the animation table from
# data/match; probe lists what every animation number comes to; pose draws a
# motion's frames as stick figures.
add_executable(motiongen ${CMAKE_SOURCE_DIR}/tools/motiongen.cpp)
target_link_libraries(motiongen PRIVATE vm_matchkit)

add_executable(probe ${CMAKE_SOURCE_DIR}/tools/probe.cpp)
target_include_directories(probe PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(probe PRIVATE vm_match)

add_executable(pose ${CMAKE_SOURCE_DIR}/tools/pose.cpp)
target_include_directories(pose PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(pose PRIVATE vm_motion)

varovm_data_command(
  OUTPUT ${VAROVM_MATCH_OUT}/anim.mo ${VAROVM_MATCH_OUT}/aiseqs.tbi
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VAROVM_MATCH_OUT}
  COMMAND motiongen ${VAROVM_MATCH_SOURCE}/skeleton.txt ${VAROVM_MATCH_SOURCE}/motions.txt ${VAROVM_MATCH_OUT}/anim.mo
          ${VAROVM_MATCH_SOURCE}/playeranims.txt ${VAROVM_MATCH_OUT}/aiseqs.tbi
  DEPENDS motiongen ${VAROVM_MATCH_SOURCE}/skeleton.txt ${VAROVM_MATCH_SOURCE}/motions.txt
          ${VAROVM_MATCH_SOURCE}/playeranims.txt
  COMMENT "motions and the animation table into ${VAROVM_MATCH_OUT}")
add_custom_target(motiondata DEPENDS ${VAROVM_MATCH_OUT}/anim.mo)
add_dependencies(game motiondata)

# The front end's player preview plays its own few motions.
set(VAROVM_PREVIEWMOTION_OUT ${CMAKE_BINARY_DIR}/game/ingame/misc)
varovm_data_command(
  OUTPUT ${VAROVM_PREVIEWMOTION_OUT}/anim.big
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VAROVM_PREVIEWMOTION_OUT}
  COMMAND motiongen ${VAROVM_MATCH_SOURCE}/skeleton.txt ${VAROVM_MATCH_SOURCE}/previewmotions.txt
          ${VAROVM_PREVIEWMOTION_OUT}/anim.big
  DEPENDS motiongen ${VAROVM_MATCH_SOURCE}/skeleton.txt ${VAROVM_MATCH_SOURCE}/previewmotions.txt
  COMMENT "the player preview's motions into ${VAROVM_PREVIEWMOTION_OUT}")
add_custom_target(previewmotiondata DEPENDS ${VAROVM_PREVIEWMOTION_OUT}/anim.big)
add_dependencies(game previewmotiondata)

# The scene scripts: scenegen writes one file a scene into common/.
add_executable(scenegen ${CMAKE_SOURCE_DIR}/tools/scenegen.cpp)
target_link_libraries(scenegen PRIVATE vm_matchkit)

set(VAROVM_SCENE_FILES geninc00 genins00 gen2nc00 gen2ns00 gengol00 gengol01 genofc00 genofs00 genwin00
                       genloc00 genlos00 gen4so00 gensog00 genson00 gensos05 gensok04
                       genanc00 genanc04 genans00 genans04 genanc01 genans01 genanc02 genans02 genanc03
                       genans03 clainc00 clainc01 clainc02 clainc03 clains00 clains01 clains02 clains03)
set(VAROVM_SCENE_OUT)
foreach(s ${VAROVM_SCENE_FILES})
  list(APPEND VAROVM_SCENE_OUT ${VAROVM_MATCH_OUT}/${s}.sci)
endforeach()
varovm_data_command(
  OUTPUT ${VAROVM_SCENE_OUT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VAROVM_MATCH_OUT}
  COMMAND scenegen ${VAROVM_MATCH_SOURCE}/scenes.txt ${VAROVM_MATCH_OUT}
  DEPENDS scenegen ${VAROVM_MATCH_SOURCE}/scenes.txt
  COMMENT "scene scripts into ${VAROVM_MATCH_OUT}")
add_custom_target(scenedata DEPENDS ${VAROVM_SCENE_OUT})
add_dependencies(game scenedata)

# The headless match runner over the install tree's data.
# Without the kit in the install tree it makes the kit from data/match.
add_executable(matchsim ${CMAKE_SOURCE_DIR}/tools/matchsim.cpp)
target_link_libraries(matchsim PRIVATE vm_runner vm_matchkit)
target_compile_definitions(matchsim PRIVATE VAROVM_MATCH_SOURCE="${VAROVM_MATCH_SOURCE}")
set_target_properties(matchsim PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The soak: many whole matches with the invariants checked (make soak).
add_executable(matchsoak ${CMAKE_SOURCE_DIR}/tools/matchsoak.cpp)
target_link_libraries(matchsoak PRIVATE vm_runner vm_matchkit)
target_compile_definitions(matchsoak PRIVATE VAROVM_MATCH_SOURCE="${VAROVM_MATCH_SOURCE}")
set_target_properties(matchsoak PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The cable between two linked test machines: two pseudo-terminals with an
# impaired line between them.
add_executable(linkrelay ${CMAKE_SOURCE_DIR}/tools/linkrelay.cpp)
target_link_libraries(linkrelay PRIVATE vm_runner)
set_target_properties(linkrelay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Two modems and their telephone line for linked test machines.
add_executable(modemsim ${CMAKE_SOURCE_DIR}/tools/modemsim.cpp)
target_link_libraries(modemsim PRIVATE vm_runner)
set_target_properties(modemsim PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# One of several machines playing a linked headless match over a cable, a
# modem or the network.
add_executable(linkpeer ${CMAKE_SOURCE_DIR}/tools/linkpeer.cpp)
target_link_libraries(linkpeer PRIVATE vm_runner vm_matchkit)
target_compile_definitions(linkpeer PRIVATE VAROVM_MATCH_SOURCE="${VAROVM_MATCH_SOURCE}")
set_target_properties(linkpeer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
