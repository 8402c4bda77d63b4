# toursim: a whole tournament played headless from a seed, as a transcript.
add_executable(toursim ${CMAKE_SOURCE_DIR}/tools/toursim.cpp)
target_include_directories(toursim PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(toursim PRIVATE vm_db)
