# The end-to-end tests run the program from the install tree; they use none
# of the libraries themselves.
set_property(TARGET test_e2e PROPERTY LINK_LIBRARIES GTest::gtest GTest::gtest_main Threads::Threads)
add_dependencies(test_e2e game)
target_compile_definitions(test_e2e PRIVATE VAROVM_GAME_DIR="${CMAKE_BINARY_DIR}/game")
# The pictures the start-up shows, as the data tools drew them.
target_compile_definitions(test_e2e PRIVATE
  VAROVM_LEGAL_PICTURE="${CMAKE_BINARY_DIR}/titlepictures/legaleng.ppm"
  VAROVM_TITLE_PICTURE="${CMAKE_BINARY_DIR}/titlepictures/titlengl.ppm")
# One program runs per install tree (a second start only raises the first and
# ends): each test, in a process of its own, runs it in its own copy of the
# tree, so they run side by side.
# The database tool writes user files as the front end keeps them.
add_dependencies(test_e2e dbtool)
target_compile_definitions(test_e2e PRIVATE VAROVM_DBTOOL="$<TARGET_FILE:dbtool>")
# Pictures are compared as the presentation rig compares them (its thumbnails).
target_compile_definitions(test_e2e PRIVATE VAROVM_PRESENT_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/present/golden")
# The frame checker reads the kit's layouts and pictures through fegen.
add_dependencies(test_e2e fegen)
target_compile_definitions(test_e2e PRIVATE VAROVM_FEGEN="$<TARGET_FILE:fegen>")
# Two programs linked through the link relay's cable. At time scale 4 a
# process starved for a few seconds loses its link, so these run apart from
# each other and beside at most one other test on a small machine.
add_dependencies(test_e2e linkrelay)
target_compile_definitions(test_e2e PRIVATE VAROVM_LINKRELAY="$<TARGET_FILE:linkrelay>")
set(VAROVM_TEST_SERIAL "^Linked(Programs|Flows)[.]")
# The network friendly, as long as all the other clocked runs together, takes
# the second lock where there is one.
set(VAROVM_TEST_SERIAL_SECOND "^LinkedFlows[.]AFriendlyOverAnImpairedNetwork")
# The program's runs through its movies, title and menus in real time spend
# most of their time waiting on the clock: two of them take a core.
set(VAROVM_TEST_PACED "^(Program|OptionsProgram)[.]")
# The modem simulator is the telephone line of the linked friendly's run.
add_dependencies(test_e2e modemsim)
target_compile_definitions(test_e2e PRIVATE VAROVM_MODEMSIM="$<TARGET_FILE:modemsim>")
# The save tool checks the files a run wrote.
add_dependencies(test_e2e savetool)
target_compile_definitions(test_e2e PRIVATE VAROVM_SAVETOOL="$<TARGET_FILE:savetool>")
# Each runs the whole program: a process of its own each, never a shard.
set(VAROVM_TEST_APART ON)
# The replay tool checks the highlights a run saved.
add_dependencies(test_e2e replaytool)
target_compile_definitions(test_e2e PRIVATE VAROVM_REPLAYTOOL="$<TARGET_FILE:replaytool>")
# The match runner replays a traced match from the trace's first line.
add_dependencies(test_e2e matchsim)
target_compile_definitions(test_e2e PRIVATE VAROVM_MATCHSIM="$<TARGET_FILE:matchsim>")
