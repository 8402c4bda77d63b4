# Two machines in one process talk over the in-memory line of the packet-layer
# tests.
target_link_libraries(test_link PRIVATE vm_testloopback)
