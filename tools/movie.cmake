# Movies: movietool writes movies of generated pictures and lists their
# chunks; the intro movies 0 and 28 go into the CD directory of the install tree,
# each with a jingle of its own made by the sound kit's synthesis, and beside
# them the short clips of movies 1..27.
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
# Movies 1..27: one-second clips of their own. Every file is named: a build
# that takes its data from another copies the files listed here.
set(VAROVM_MOVIE_CLIPS SEQ_OPEN SEQ_CLOS SEQ_CLAS SEQ_QUAL
    FL0_ARDE FL0_BRIS FL0_CORV FL0_DUNE FL0_ESTA FL0_FALK FL0_GALE FL0_HALD FL0_IRWI FL0_JUNA
    FL1_ARDE FL1_BRIS FL1_CORV FL1_DUNE FL1_ESTA FL1_FALK FL1_GALE FL1_HALD FL1_IRWI FL1_JUNA
    FL2_BRIS FL2_FALK FL3_BRIS)
list(TRANSFORM VAROVM_MOVIE_CLIPS PREPEND ${VAROVM_VIDEO_OUT}/)
list(TRANSFORM VAROVM_MOVIE_CLIPS APPEND .DCT)
varovm_data_command(
  OUTPUT ${VAROVM_MOVIE_CLIPS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VAROVM_VIDEO_OUT}
  COMMAND movietool clips ${VAROVM_VIDEO_OUT}
  DEPENDS movietool
  COMMENT "short movies into ${VAROVM_VIDEO_OUT}")
add_custom_target(moviedata DEPENDS ${VAROVM_VIDEO_OUT}/INT_QZSP.DCT ${VAROVM_VIDEO_OUT}/SEQ_OPEN.DCT)
add_dependencies(game moviedata)
