# The front end's knowledge files: histtool writes the team histories, the
# head-to-head records, the trivia and the credits from their sources in
# data/fe into the install tree, and checks such files.
add_executable(histtool ${CMAKE_SOURCE_DIR}/tools/histtool.cpp)
target_include_directories(histtool PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(histtool PRIVATE ${VAROVM_ALL_LIBS})

set(VAROVM_HIST_DIR ${CMAKE_BINARY_DIR}/game/fe/teamhist.eng)
varovm_data_command(
  OUTPUT ${VAROVM_HIST_DIR}/en.his
  BYPRODUCTS ${VAROVM_HIST_DIR}/en.tri ${VAROVM_HIST_DIR}/zvelm.res ${VAROVM_HIST_DIR}/zinter.res
             ${CMAKE_BINARY_DIR}/game/fe/ukcred.bin
  COMMAND histtool write ${CMAKE_BINARY_DIR}/game ${CMAKE_SOURCE_DIR}/data/fe
  DEPENDS histtool ${CMAKE_SOURCE_DIR}/data/fe/history/en.his.txt ${CMAKE_SOURCE_DIR}/data/fe/history/results.txt
          ${CMAKE_SOURCE_DIR}/data/fe/history/en.tri.txt ${CMAKE_SOURCE_DIR}/data/fe/credits.txt
  COMMENT "team histories, head-to-head records, trivia and credits into ${CMAKE_BINARY_DIR}/game")
add_custom_target(histdata DEPENDS ${VAROVM_HIST_DIR}/en.his)
add_dependencies(game histdata)
