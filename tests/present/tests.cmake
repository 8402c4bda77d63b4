# The presentation's tests load the recording test driver (built with the
# driver tests; the install tree holds all its variants) from a temporary
# install tree, and compare frames with the goldens kept beside them.
add_dependencies(test_present korvtest korvv103 korvv105 korvnoabout korvnostate korvnoidle)
target_compile_definitions(test_present PRIVATE VAROVM_TEST_DRIVER_DIR="$<TARGET_FILE_DIR:korvtest>"
                           VAROVM_PRESENT_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/present/golden")
# The replay tool's sample and check run from the control tests.
if(TARGET replaytool)
  add_dependencies(test_present replaytool)
  target_compile_definitions(test_present PRIVATE VAROVM_REPLAYTOOL="$<TARGET_FILE:replaytool>")
endif()
# The match look's tests read what lookgen writes and its own library.
if(TARGET lookgen)
  add_dependencies(test_present lookgen)
  target_link_libraries(test_present PRIVATE vm_look)
  target_compile_definitions(test_present PRIVATE VAROVM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             VAROVM_LOOKGEN="$<TARGET_FILE:lookgen>"
                             VAROVM_LOOK_TESTDIR="${CMAKE_BINARY_DIR}/looktest")
endif()
