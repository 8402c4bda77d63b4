# The layering check reads the source tree; it links none of the libraries.
set_property(TARGET test_tools PROPERTY LINK_LIBRARIES GTest::gtest GTest::gtest_main Threads::Threads)
target_compile_definitions(test_tools PRIVATE VAROVM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
