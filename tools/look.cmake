# The match look: lookgen draws the figures, kits, faces, pitch, goals,
# venues and textures of our data set into the install tree, and lists the
# files it wrote for the loader's check table. `lookgen sheet` draws contact
# sheets of them (target looksheets).
file(GLOB VAROVM_LOOK_SOURCES ${CMAKE_SOURCE_DIR}/tools/look/look*.cpp)
list(REMOVE_ITEM VAROVM_LOOK_SOURCES ${CMAKE_SOURCE_DIR}/tools/look/lookgen.cpp)
add_library(vm_look STATIC ${VAROVM_LOOK_SOURCES})
target_include_directories(vm_look PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(vm_look PUBLIC vm_present vm_gfx vm_io)

add_executable(lookgen ${CMAKE_SOURCE_DIR}/tools/look/lookgen.cpp)
target_link_libraries(lookgen PRIVATE vm_look)

set(VAROVM_LOOK_LIST ${CMAKE_BINARY_DIR}/look/look.lst)
file(GLOB VAROVM_LOOK_DATA ${CMAKE_SOURCE_DIR}/data/look/*.txt)
varovm_data_command(
  OUTPUT ${VAROVM_LOOK_LIST}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/look
  COMMAND lookgen write ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/game ${VAROVM_LOOK_LIST}
  DEPENDS lookgen ${VAROVM_LOOK_DATA} ${CMAKE_SOURCE_DIR}/data/match/skeleton.txt ${CMAKE_SOURCE_DIR}/data/db/fcdb.txt
  COMMENT "match look into ${CMAKE_BINARY_DIR}/game")
add_custom_target(lookdata DEPENDS ${VAROVM_LOOK_LIST})
add_dependencies(game lookdata)

add_custom_target(looksheets
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/looksheets
  COMMAND lookgen sheet ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/looksheets
  DEPENDS lookgen
  COMMENT "contact sheets of the match look into ${CMAKE_BINARY_DIR}/looksheets")
