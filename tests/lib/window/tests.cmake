# The single-instance test names the window class, which a process takes
# once: it runs in a program of its own, beside test_window.
add_executable(test_windowinstance ${CMAKE_SOURCE_DIR}/tests/lib/window/instance/instance_test.cpp)
target_include_directories(test_windowinstance PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(test_windowinstance PRIVATE vm_window vm_testmain GTest::gtest Threads::Threads)
varovm_discover_tests(test_windowinstance window)
