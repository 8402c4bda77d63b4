# Shape banks: shapetool builds banks from pictures and lists them.
add_executable(shapetool ${CMAKE_SOURCE_DIR}/tools/shapetool.cpp)
target_include_directories(shapetool PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(shapetool PRIVATE vm_gfx)
