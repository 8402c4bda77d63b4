# The front end's data: fegen writes the screen lists, a layout for every
# screen the front end binds (from its source in data/fe/screens, else a
# stub; loose and in the layout archives) and the pointer pack into the
# install tree, and lists them for the loader's check table.
add_executable(fegen ${CMAKE_SOURCE_DIR}/tools/fegen.cpp)
target_include_directories(fegen PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(fegen PRIVATE vm_fe)

set(VAROVM_FE_LIST ${CMAKE_BINARY_DIR}/fegen/fe.lst)
file(GLOB VAROVM_FE_SCREENS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/fe/screens/*.txt)
add_custom_command(
  OUTPUT ${VAROVM_FE_LIST}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fegen
  COMMAND fegen write ${CMAKE_BINARY_DIR}/game ${VAROVM_FE_LIST} ${CMAKE_SOURCE_DIR}/data/fe/screens
  DEPENDS fegen ${VAROVM_FE_SCREENS}
  COMMENT "front-end layouts and pointer into ${CMAKE_BINARY_DIR}/game")
add_custom_target(fedata DEPENDS ${VAROVM_FE_LIST})
add_dependencies(game fedata)
