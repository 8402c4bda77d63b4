# The packet-layer tests talk over the in-memory line.
target_link_libraries(test_net PRIVATE vm_testloopback)
