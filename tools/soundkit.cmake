# The sound data kit: soundkit generates our effects, crowd, music, anthems,
# chants and speech into the install tree's audio/ and common/, lists the
# files it wrote for the loader's check table and keeps a manifest of sizes
# and CRCs beside it. `soundkit check DIR` reads them all back.
file(GLOB VAROVM_SOUNDKIT_SOURCES ${CMAKE_SOURCE_DIR}/tools/soundkit/*.cpp)
list(REMOVE_ITEM VAROVM_SOUNDKIT_SOURCES ${CMAKE_SOURCE_DIR}/tools/soundkit/soundkit.cpp)
add_library(vm_soundkit STATIC ${VAROVM_SOUNDKIT_SOURCES})
target_include_directories(vm_soundkit PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(vm_soundkit PUBLIC ${VAROVM_ALL_LIBS})

add_executable(soundkit ${CMAKE_SOURCE_DIR}/tools/soundkit/soundkit.cpp)
target_link_libraries(soundkit PRIVATE vm_soundkit)

set(VAROVM_SOUND_LIST ${CMAKE_BINARY_DIR}/soundkit/sound.lst)
file(GLOB VAROVM_SOUND_DATA ${CMAKE_SOURCE_DIR}/data/audio/*.txt ${CMAKE_SOURCE_DIR}/data/speech/*.txt)
# Another build's copy will do (VAROVM_DATA_FROM): the kit writes the same
# bytes whichever compiler built it, as the kit's tests check when they
# compare the install tree with what the library they link makes.
varovm_data_command(
  OUTPUT ${VAROVM_SOUND_LIST}
  BYPRODUCTS ${CMAKE_BINARY_DIR}/soundkit/manifest.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/soundkit
  COMMAND soundkit write ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/game ${VAROVM_SOUND_LIST}
          ${CMAKE_BINARY_DIR}/soundkit/manifest.txt
  DEPENDS soundkit ${VAROVM_SOUND_DATA} ${CMAKE_BINARY_DIR}/game/common/fcdb.dbi
  COMMENT "sound data into ${CMAKE_BINARY_DIR}/game")
add_custom_target(sounddata DEPENDS ${VAROVM_SOUND_LIST})
# Names and numbers come from the database the data set builds.
add_dependencies(sounddata dbdata)
add_dependencies(game sounddata)
