# The match data kit: the formation archive from data/match, and the dump tool
# of the match data files.
add_executable(formationgen ${CMAKE_SOURCE_DIR}/tools/formationgen.cpp)
target_include_directories(formationgen PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(formationgen PRIVATE vm_match)

add_executable(matchdump ${CMAKE_SOURCE_DIR}/tools/matchdump.cpp)
target_include_directories(matchdump PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(matchdump PRIVATE vm_match)

set(VAROVM_MATCH_SOURCE ${CMAKE_SOURCE_DIR}/data/match)
set(VAROVM_MATCH_OUT ${CMAKE_BINARY_DIR}/game/common)
add_custom_command(
  OUTPUT ${VAROVM_MATCH_OUT}/gen4tbls.viv
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VAROVM_MATCH_OUT}
  COMMAND formationgen ${VAROVM_MATCH_SOURCE}/formations.txt ${VAROVM_MATCH_OUT}/gen4tbls.viv
  DEPENDS formationgen ${VAROVM_MATCH_SOURCE}/formations.txt
  COMMENT "formation archive into ${VAROVM_MATCH_OUT}")
add_custom_target(formationdata DEPENDS ${VAROVM_MATCH_OUT}/gen4tbls.viv)
add_dependencies(game formationdata)
