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
sound_test_driver(sndtest_qzcsnd ${CMAKE_SOURCE_DIR}/src/os/qzcsnd/qzcsnd.cpp current)
sound_test_driver(sndtest_qzcold ${CMAKE_SOURCE_DIR}/tests/lib/sound/driver/oldqzcsnd.cpp old)
target_compile_definitions(test_sound PRIVATE VAROVM_QZCSND_DIR="${CMAKE_BINARY_DIR}/sndtest/current"
                                              VAROVM_QZCOLD_DIR="${CMAKE_BINARY_DIR}/sndtest/old")
