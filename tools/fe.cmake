# The front end's data: fegen writes the screen lists, a layout for every
# screen the front end binds (from its source in data/fe/screens, else a
# stub; loose and in the layout archives), the pointer pack and the fonts
# (data/fe/fonts) into the install tree, and lists them for the loader's
# check table.
add_executable(fegen ${CMAKE_SOURCE_DIR}/tools/fegen.cpp ${CMAKE_SOURCE_DIR}/tools/fefonts.cpp
  ${CMAKE_SOURCE_DIR}/tools/fedump.cpp ${CMAKE_SOURCE_DIR}/tools/fepictures.cpp)
target_include_directories(fegen PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(fegen PRIVATE vm_fe)

set(VAROVM_FE_LIST ${CMAKE_BINARY_DIR}/fegen/fe.lst)
file(GLOB_RECURSE VAROVM_FE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/fe/*.txt)
varovm_data_command(
  OUTPUT ${VAROVM_FE_LIST}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fegen
  COMMAND fegen write ${CMAKE_BINARY_DIR}/game ${VAROVM_FE_LIST} ${CMAKE_SOURCE_DIR}/data/fe
  DEPENDS fegen ${VAROVM_FE_SOURCES} ${CMAKE_SOURCE_DIR}/data/db/fcdb.txt
  COMMENT "front-end layouts, pointer and fonts into ${CMAKE_BINARY_DIR}/game")
add_custom_target(fedata DEPENDS ${VAROVM_FE_LIST})
add_dependencies(game fedata)

# fesheet draws every screen headless over the install tree, and a contact
# sheet of them (target fesheets, into the build's fesheet directory).
add_executable(fesheet ${CMAKE_SOURCE_DIR}/tools/fesheet.cpp)
target_include_directories(fesheet PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(fesheet PRIVATE vm_fe)
add_custom_target(fesheets
  COMMAND fesheet ${CMAKE_BINARY_DIR}/game ${CMAKE_BINARY_DIR}/fesheet
  DEPENDS fesheet game
  COMMENT "every screen into ${CMAKE_BINARY_DIR}/fesheet")
