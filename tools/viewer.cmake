# The front end's 3D viewer: viewergen writes the stadiums, the trophy and the
# mascot with its sequences (its motions from data/fe/mascot.txt) into fe of
# the install tree, and lists the files it wrote for the loader's check table.
add_executable(viewergen ${CMAKE_SOURCE_DIR}/tools/viewergen.cpp ${CMAKE_SOURCE_DIR}/tools/mascotfigure.cpp)
target_include_directories(viewergen PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(viewergen PRIVATE vm_fe)

set(VAROVM_VIEWER_LIST ${CMAKE_BINARY_DIR}/viewer/viewer.lst)
varovm_data_command(
  OUTPUT ${VAROVM_VIEWER_LIST}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/viewer ${CMAKE_BINARY_DIR}/game/fe
  COMMAND viewergen ${CMAKE_BINARY_DIR}/game ${VAROVM_VIEWER_LIST} ${CMAKE_SOURCE_DIR}/data/fe/mascot.txt
  DEPENDS viewergen ${CMAKE_SOURCE_DIR}/data/fe/mascot.txt
  COMMENT "3D viewer models into ${CMAKE_BINARY_DIR}/game/fe")
add_custom_target(viewerdata DEPENDS ${VAROVM_VIEWER_LIST})
add_dependencies(game viewerdata)
