# The team database: the dbtool writer/dumper, and the database files of the
# sample data set written into the install tree's common directory.
add_executable(dbtool ${CMAKE_SOURCE_DIR}/tools/dbtool.cpp)
target_include_directories(dbtool PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(dbtool PRIVATE vm_db)

set(VAROVM_DB_SOURCE ${CMAKE_SOURCE_DIR}/data/db/fcdb.txt)
set(VAROVM_DB_OUT ${CMAKE_BINARY_DIR}/game/common)
varovm_data_command(
  OUTPUT ${VAROVM_DB_OUT}/fcdb.dbi ${VAROVM_DB_OUT}/fcdbpeng.dbi ${VAROVM_DB_OUT}/fcdb_eng.dbi
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VAROVM_DB_OUT}
  COMMAND dbtool write ${VAROVM_DB_SOURCE} ${VAROVM_DB_OUT}
  DEPENDS dbtool ${VAROVM_DB_SOURCE}
  COMMENT "team database into ${VAROVM_DB_OUT}")
add_custom_target(dbdata DEPENDS ${VAROVM_DB_OUT}/fcdb.dbi)
add_dependencies(game dbdata)
