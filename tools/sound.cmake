# Sound banks: sndbanktool lists a bank's patches.
add_executable(sndbanktool ${CMAKE_SOURCE_DIR}/tools/sndbanktool.cpp)
target_include_directories(sndbanktool PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(sndbanktool PRIVATE vm_sound)
