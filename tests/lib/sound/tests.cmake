# The sound driver module as the library loads it ("qzcsnd.dll" -> qzcsnd.so)
# in a directory of its own, and one of another version in another.
function(sound_test_driver name source dir)
  add_library(${name} MODULE ${source})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE SDL2::SDL2)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME qzcsnd CXX_VISIBILITY_PRESET hidden
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/sndtest/${dir})
  add_dependencies(test_sound ${name})
endfunction()
# The current driver is the install tree's own module, copied where the tests
# load it, rather than compiled a second time; a build without the program
# and its modules compiles it here.
if(TARGET qzcsnd)
  add_custom_target(sndtest_qzcsnd
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/sndtest/current
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:qzcsnd> ${CMAKE_BINARY_DIR}/sndtest/current/qzcsnd.so
    DEPENDS qzcsnd)
  add_dependencies(test_sound sndtest_qzcsnd)
else()
  sound_test_driver(sndtest_qzcsnd ${CMAKE_SOURCE_DIR}/src/os/qzcsnd/qzcsnd.cpp current)
endif()
sound_test_driver(sndtest_qzcold ${CMAKE_SOURCE_DIR}/tests/lib/sound/driver/oldqzcsnd.cpp old)
target_compile_definitions(test_sound PRIVATE VAROVM_QZCSND_DIR="${CMAKE_BINARY_DIR}/sndtest/current"
                                              VAROVM_QZCOLD_DIR="${CMAKE_BINARY_DIR}/sndtest/old")
