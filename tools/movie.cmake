# Movies: movietool writes movies of generated pictures and lists their
# chunks; the intro movies 0 and 28 go into the CD directory of the install tree,
# each with a jingle of its own made by the sound kit's synthesis.
add_executable(movietool ${CMAKE_SOURCE_DIR}/tools/movietool.cpp)
target_include_directories(movietool PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(movietool PRIVATE vm_shell vm_soundkit)

set(VAROVM_VIDEO_OUT ${CMAKE_BINARY_DIR}/game/cd/VIDEO)
varovm_data_command(
  OUTPUT ${VAROVM_VIDEO_OUT}/INT_QZSP.DCT ${VAROVM_VIDEO_OUT}/INT_VARO.DCT
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VAROVM_VIDEO_OUT}
  COMMAND movietool make ${VAROVM_VIDEO_OUT}/INT_QZSP.DCT ball
  COMMAND movietool make ${VAROVM_VIDEO_OUT}/INT_VARO.DCT bars
  DEPENDS movietool
  COMMENT "intro movies into ${VAROVM_VIDEO_OUT}")
add_custom_target(moviedata DEPENDS ${VAROVM_VIDEO_OUT}/INT_QZSP.DCT)
add_dependencies(game moviedata)
