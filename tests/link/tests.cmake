# Two machines in one process talk over the in-memory line of the packet-layer
# tests.
target_sources(test_link PRIVATE ${CMAKE_SOURCE_DIR}/tests/lib/net/loopback.cpp)
