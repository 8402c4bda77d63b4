# Test rendering drivers, loaded through the real loader from a temporary
# install tree: a full one and variants that miss an entry or report another
# version.
function(korven_test_driver name)
  add_library(${name} MODULE ${CMAKE_SOURCE_DIR}/tests/lib/korven/driver/testdriver.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden)
  add_dependencies(test_korven ${name})
endfunction()
korven_test_driver(korvtest)
korven_test_driver(korvv103 TESTDRIVER_VERSION=103)
korven_test_driver(korvv105 TESTDRIVER_VERSION=105)
korven_test_driver(korvnoabout TESTDRIVER_NOABOUT)
korven_test_driver(korvnostate TESTDRIVER_NOSTATE TESTDRIVER_VERSION=105)
korven_test_driver(korvnoidle TESTDRIVER_NOIDLE)
target_compile_definitions(test_korven PRIVATE VAROVM_TEST_DRIVER_DIR="$<TARGET_FILE_DIR:korvtest>")
