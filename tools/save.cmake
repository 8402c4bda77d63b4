# savetool: checks options, slot and user database files; writes a sample slot.
add_executable(savetool ${CMAKE_SOURCE_DIR}/tools/savetool.cpp)
target_include_directories(savetool PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(savetool PRIVATE ${VAROVM_ALL_LIBS})
