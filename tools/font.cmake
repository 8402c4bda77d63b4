# Fonts: fonttool writes the built-in font and fonts from text descriptions,
# and lists them.
add_executable(fonttool ${CMAKE_SOURCE_DIR}/tools/fonttool.cpp)
target_include_directories(fonttool PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(fonttool PRIVATE vm_gfx)
