# The library loader's tests load a small module exporting KORVEN_about.
add_library(os_test_about MODULE ${CMAKE_SOURCE_DIR}/tests/os/module/about.cpp)
add_dependencies(test_os os_test_about)
target_compile_definitions(test_os PRIVATE VAROVM_TEST_ABOUT_MODULE="$<TARGET_FILE:os_test_about>")
